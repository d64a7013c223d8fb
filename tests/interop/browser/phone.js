// The softphone page: one extension on the SIP library, with what the
// interop tests ask of it as window.phone (every function returns JSON) and
// every event of the library reported through window.quorvelEvent, which
// the driver provides.
import JsSIP from 'jssip';

const sessions = []; // every call of this page, oldest first
let ua = null;
let options = { withoutBundle: false, autoAnswer: false, offerVideo: '' };
let answerStream = null; // captured ahead for calls answered at once
let listening = null;

function report(type, data = {}) {
  const event = { type, call: data.session ? sessions.indexOf(data.session) : undefined, ...data };
  delete event.session;
  if (window.quorvelEvent)
    window.quorvelEvent(JSON.stringify(event));
}

function current() {
  const s = sessions[sessions.length - 1];
  if (!s)
    throw new Error('no call');
  return s;
}

function pcConfig() {
  // No STUN or TURN server: every candidate is a host candidate.
  return { iceServers: [], bundlePolicy: 'balanced', rtcpMuxPolicy: 'require' };
}

async function capture(video) {
  return navigator.mediaDevices.getUserMedia({ audio: true, video: !!video });
}

// A peer without BUNDLE: what goes out has no group, no mid and no mid
// header extension; what comes in loses its group, so that the browser
// really keeps each m-line on its own transport, and gets back the mids it
// needs in order (m-line n is mid n, as this browser numbers them).
function sdpLines(sdp) {
  return sdp.split(/\r?\n/).filter((l) => l.length > 0);
}

function withoutBundle(sdp) {
  return `${sdpLines(sdp)
    .filter((l) => !/^a=(mid:|group:BUNDLE)/.test(l) && !/^a=extmap:\d+\S* urn:ietf:params:rtp-hdrext:sdes:mid/.test(l))
    .join('\r\n')}\r\n`;
}

function incomingWithoutBundle(sdp) {
  const lines = sdpLines(sdp).filter((l) => !/^a=group:BUNDLE/.test(l));
  const out = [];
  let index = -1;
  let hasMid = true;
  for (const l of lines) {
    if (l.startsWith('m=')) {
      if (!hasMid)
        out.push(`a=mid:${index}`);
      ++index;
      hasMid = false;
    } else if (l.startsWith('a=mid:')) {
      hasMid = true;
    }
    out.push(l);
  }
  if (index >= 0 && !hasMid)
    out.push(`a=mid:${index}`);
  return `${out.join('\r\n')}\r\n`;
}

// A peer whose offers treat video as some peers' do (offerVideo): 'H264'
// offers H.264 alone (and its retransmission), 'port0' offers the video
// m-line on port 0 outside the BUNDLE group.
function videoOffer(sdp, how) {
  const [head, ...sections] = sdp.split(/\r\n(?=m=)/);
  let dropMid = null;
  const out = sections.map((section) => {
    if (!section.startsWith('m=video '))
      return section;
    let lines = sdpLines(section);
    if (how === 'port0') {
      dropMid = (lines.find((l) => l.startsWith('a=mid:')) || '').slice(6) || null;
      lines = lines.filter((l) => l !== 'a=bundle-only');
      lines[0] = lines[0].replace(/^m=video \d+/, 'm=video 0');
    } else if (how === 'H264') {
      const map = new Map();
      for (const l of lines) {
        const m = /^a=rtpmap:(\d+) ([^/]+)/.exec(l);
        if (m)
          map.set(m[1], m[2].toUpperCase());
      }
      const h264 = [...map].filter(([, name]) => name === 'H264').map(([pt]) => pt);
      const keep = new Set(h264);
      for (const l of lines) {
        const m = /^a=fmtp:(\d+) apt=(\d+)/.exec(l);
        if (m && keep.has(m[2]))
          keep.add(m[1]);
      }
      const fields = lines[0].split(' ');
      lines[0] = [...fields.slice(0, 3), ...fields.slice(3).filter((pt) => keep.has(pt))].join(' ');
      lines = lines.filter((l) => {
        const m = /^a=(rtpmap|fmtp|rtcp-fb):(\d+)/.exec(l);
        return !m || keep.has(m[2]);
      });
    }
    return lines.join('\r\n');
  });
  const session = sdpLines(head).map((l) => {
    if (!dropMid || !l.startsWith('a=group:BUNDLE'))
      return l;
    return l.split(' ').filter((mid) => mid !== dropMid).join(' ');
  });
  return `${[session.join('\r\n'), ...out].join('\r\n')}\r\n`;
}

function play(session) {
  const pc = session.connection;
  const tracks = pc ? pc.getReceivers().map((r) => r.track).filter((t) => t && t.kind === 'audio') : [];
  document.getElementById('remote').srcObject = new MediaStream(tracks);
}

// Whether an offer has video: an m-line on a port, or on port 0 marked
// bundle-only (RFC 8843), which is no refusal.
function offersVideo(offer) {
  return offer
    .split(/\r?\nm=/)
    .slice(1)
    .some((m) => m.startsWith('video ') && (!m.startsWith('video 0 ') || /\na=bundle-only/.test(m)));
}

function follow(session, originator) {
  sessions.push(session);
  session.wire = { local: [], remote: [] };
  const on = (name, fn) => session.on(name, (e) => fn(e || {}));
  on('sdp', (e) => {
    if (options.withoutBundle)
      e.sdp = e.originator === 'local' ? withoutBundle(e.sdp) : incomingWithoutBundle(e.sdp);
    if (options.offerVideo && e.originator === 'local' && e.type === 'offer')
      e.sdp = videoOffer(e.sdp, options.offerVideo);
    session.wire[e.originator].push(e.sdp);
  });
  on('progress', () => report('progress', { session }));
  on('accepted', () => report('accepted', { session }));
  on('confirmed', () => {
    // The browser plays the call's audio, as a softphone does: its
    // statistics count the level of what is played.
    play(session);
    report('confirmed', { session });
  });
  on('ended', (e) => report('ended', { session, originator: e.originator, cause: e.cause }));
  on('failed', (e) =>
    report('failed', { session, originator: e.originator, cause: e.cause, status: e.message?.status_code || 0 }),
  );
  on('hold', (e) => report('hold', { session, originator: e.originator }));
  on('unhold', (e) => report('unhold', { session, originator: e.originator }));
  on('newDTMF', (e) => report('dtmf', { session, originator: e.originator, tone: String(e.dtmf.tone) }));
  on('newInfo', (e) => report('info', { session, originator: e.originator, contentType: e.info.contentType }));
  // A refresh of ours that the page was told to refuse is answered with
  // that status (and its Retry-After) instead of the library's 200.
  const refuseOrTake = (e, type) => {
    const refusal = session.refusals?.shift();
    if (refusal)
      e.reject({
        status_code: refusal.status,
        extraHeaders: refusal.retryAfter ? [`Retry-After: ${refusal.retryAfter}`] : [],
      });
    report(type, { session, refused: refusal ? refusal.status : 0 });
  };
  on('reinvite', (e) => refuseOrTake(e, 'reinvite'));
  on('update', (e) => refuseOrTake(e, 'update'));
  on('refer', async (e) => {
    report('refer', { session, target: e.request.refer_to.uri.toString() });
    const stream = await capture(false);
    e.accept(null, { mediaStream: stream, pcConfig: pcConfig() });
  });
  const remote = session.remote_identity?.uri?.toString() || '';
  const offer = originator === 'remote' ? session._request?.body || '' : '';
  report(originator === 'remote' ? 'incoming' : 'outgoing', {
    session,
    remote,
    video: offersVideo(offer),
  });
  if (originator === 'remote' && options.autoAnswer && answerStream)
    session.answer({ mediaStream: answerStream, pcConfig: pcConfig(), sessionTimersExpires: 90 });
}

async function register(o) {
  if (ua)
    throw new Error('registered already');
  options.withoutBundle = false;
  const socket = new JsSIP.WebSocketInterface(o.wsUrl);
  ua = new JsSIP.UA({
    sockets: [socket],
    uri: o.uri,
    authorization_user: o.user,
    password: o.password,
    display_name: o.displayName || o.user,
    register: true,
    session_timers: true,
    session_timers_refresh_method: o.refreshMethod || 'UPDATE',
  });
  ua.on('newRTCSession', (e) => follow(e.session, e.originator));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no registration within 20 s')), 20000);
    ua.on('registered', () => {
      clearTimeout(timer);
      report('registered');
      resolve();
    });
    ua.on('registrationFailed', (e) => {
      clearTimeout(timer);
      reject(new Error(`registration failed: ${e.cause}`));
    });
    ua.start();
  });
  return true;
}

async function unregister() {
  if (!ua)
    return true;
  await new Promise((resolve) => {
    const timer = setTimeout(resolve, 5000);
    ua.on('unregistered', () => {
      clearTimeout(timer);
      resolve();
    });
    ua.unregister();
  });
  ua.stop();
  ua = null;
  return true;
}

// The library takes the refresh method of every call from its settings,
// which are read-only once it runs: a call is told its own.
function refreshBy(session, method) {
  if (method)
    session._sessionTimers.refreshMethod = method;
}

async function call(target, o = {}) {
  const stream = await capture(o.video);
  const session = ua.call(target, {
    mediaStream: stream,
    pcConfig: pcConfig(),
    sessionTimersExpires: 90,
  });
  refreshBy(session, o.refreshMethod);
  return sessions.indexOf(session);
}

async function answer(o = {}) {
  const session = current();
  const stream = await capture(o.video);
  refreshBy(session, o.refreshMethod);
  // The caller refreshes the session (its INVITE asked for no refresher):
  // the 200 says "refresher=uac", which the library writes from the
  // request it answers.
  if (o.callerRefreshes) {
    session._request.session_expires = 90;
    session._request.session_expires_refresher = 'uac';
  }
  session.refusals = o.refuseRefreshes || [];
  session.answer({ mediaStream: stream, pcConfig: pcConfig(), sessionTimersExpires: 90 });
  return true;
}

function hangup() {
  const session = current();
  if (!session.isEnded())
    session.terminate();
  return true;
}

// Hold and resume end when the peer has answered the offer: the library
// refuses a new offer while one is under way.
function reoffer(start, o) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the peer did not answer within 15 s')), 15000);
    const started = start({ useUpdate: !!o.useUpdate }, () => {
      clearTimeout(timer);
      resolve(true);
    });
    if (!started) {
      clearTimeout(timer);
      reject(new Error('the call cannot make an offer now'));
    }
  });
}

function hold(o = {}) {
  const s = current();
  return reoffer((options, done) => s.hold(options, done), o);
}

function unhold(o = {}) {
  const s = current();
  return reoffer((options, done) => s.unhold(options, done), o);
}

// A new offer in the call: with the camera's video added, or with new ICE
// credentials (an ICE restart, as after a change of network). The library
// ends the call when the peer refuses it.
async function addVideo(o = {}) {
  const s = current();
  const camera = await navigator.mediaDevices.getUserMedia({ video: true });
  s.connection.addTrack(camera.getVideoTracks()[0], camera);
  return reoffer((opts, done) => s.renegotiate(opts, done), o);
}

function restartIce(o = {}) {
  const s = current();
  return reoffer((opts, done) => s.renegotiate({ ...opts, rtcOfferConstraints: { iceRestart: true } }, done), o);
}

function dtmf(tones, o = {}) {
  current().sendDTMF(tones, { transportType: o.transport || 'RFC2833', duration: o.duration || 160, interToneGap: 100 });
  return true;
}

function refer(target) {
  current().refer(target);
  return true;
}

// autoAnswer: calls are answered as they come in, with audio captured
// ahead (as a set-up time measures it, without the capture).
async function setOptions(o) {
  options = { ...options, ...o };
  if (options.autoAnswer && !answerStream)
    answerStream = await capture(false);
  return options;
}

function status() {
  return sessions.map((s) => ({ status: s.status, ended: s.isEnded(), established: s.isEstablished() }));
}

// What the browser's own connection counts and which candidates it used.
async function stats() {
  const pc = current().connection;
  const out = {
    audioIn: { bytes: 0, packets: 0, level: 0, energy: 0 },
    audioOut: { bytes: 0, packets: 0 },
    videoIn: { bytes: 0, frames: 0, width: 0, height: 0 },
    videoOut: { bytes: 0, frames: 0 },
    candidates: [],
    connection: pc ? pc.connectionState : 'none',
  };
  if (!pc)
    return out;
  const all = await pc.getStats();
  all.forEach((s) => {
    if (s.type === 'inbound-rtp' && s.kind === 'audio') {
      out.audioIn.bytes += s.bytesReceived || 0;
      out.audioIn.packets += s.packetsReceived || 0;
      out.audioIn.level = Math.max(out.audioIn.level, s.audioLevel || 0);
      out.audioIn.energy += s.totalAudioEnergy || 0;
    } else if (s.type === 'outbound-rtp' && s.kind === 'audio') {
      out.audioOut.bytes += s.bytesSent || 0;
      out.audioOut.packets += s.packetsSent || 0;
    } else if (s.type === 'inbound-rtp' && s.kind === 'video') {
      out.videoIn.bytes += s.bytesReceived || 0;
      out.videoIn.frames += s.framesDecoded || 0;
      out.videoIn.width = s.frameWidth || out.videoIn.width;
      out.videoIn.height = s.frameHeight || out.videoIn.height;
    } else if (s.type === 'outbound-rtp' && s.kind === 'video') {
      out.videoOut.bytes += s.bytesSent || 0;
      out.videoOut.frames += s.framesEncoded || 0;
    } else if (s.type === 'local-candidate' || s.type === 'remote-candidate') {
      out.candidates.push({ side: s.type, address: s.address || s.ip || '', port: s.port, protocol: s.protocol });
    }
  });
  return out;
}

// What a closed connection no longer tells (Firefox throws) is "".
function held(read) {
  try {
    return read() || '';
  } catch {
    return '';
  }
}

// The descriptions as they crossed the wire, and as the browser holds them.
function sdp() {
  const s = current();
  const pc = s.connection;
  return {
    sentByPeer: s.wire.local,
    receivedByPeer: s.wire.remote,
    local: held(() => pc?.localDescription?.sdp),
    remote: held(() => pc?.remoteDescription?.sdp),
  };
}

// Listens to the call's incoming audio until stopListening(): the loudest
// level seen at each frequency asked for (dBFS), and the frequency that was
// most often the loudest of all.
async function startListening(freqs) {
  if (listening)
    throw new Error('listening already');
  const pc = current().connection;
  const tracks = pc.getReceivers().map((r) => r.track).filter((t) => t && t.kind === 'audio');
  const stream = new MediaStream(tracks);
  // Chromium feeds a remote track to Web Audio only while a media element
  // plays it.
  play(current());
  const context = new AudioContext();
  await context.resume();
  const source = context.createMediaStreamSource(stream);
  const analyser = context.createAnalyser();
  analyser.fftSize = 8192;
  analyser.smoothingTimeConstant = 0;
  source.connect(analyser);
  const bins = new Float32Array(analyser.frequencyBinCount);
  const binHz = context.sampleRate / analyser.fftSize;
  const levels = Object.fromEntries(freqs.map((f) => [f, -200]));
  const peaks = new Map();
  const sample = () => {
    analyser.getFloatFrequencyData(bins);
    for (const f of freqs) {
      const i = Math.round(f / binHz);
      levels[f] = Math.max(levels[f], bins[i - 1], bins[i], bins[i + 1]);
    }
    let best = 0;
    for (let i = Math.floor(100 / binHz); i < 4000 / binHz; ++i)
      if (bins[i] > bins[best])
        best = i;
    if (bins[best] > -80) {
      const hz = Math.round(best * binHz);
      peaks.set(hz, (peaks.get(hz) || 0) + 1);
    }
  };
  listening = { context, source, levels, peaks, timer: setInterval(sample, 20) };
  return binHz;
}

async function stopListening() {
  if (!listening)
    throw new Error('not listening');
  const { context, source, levels, peaks, timer } = listening;
  listening = null;
  clearInterval(timer);
  source.disconnect();
  await context.close();
  const sorted = [...peaks.entries()].sort((a, b) => b[1] - a[1]);
  return { levels, peak: sorted.length ? sorted[0][0] : 0, samples: sorted.reduce((n, e) => n + e[1], 0) };
}

window.phone = {
  register,
  unregister,
  call,
  answer,
  hangup,
  hold,
  unhold,
  addVideo,
  restartIce,
  dtmf,
  refer,
  setOptions,
  status,
  stats,
  sdp,
  startListening,
  stopListening,
};
