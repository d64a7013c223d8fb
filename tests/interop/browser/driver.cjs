// Drives the browser softphone of the interop tests: one headless browser
// (the system's, never a downloaded one), Chromium over the DevTools
// protocol or Firefox over WebDriver BiDi, with pages of phone.html, each
// one extension. The test talks to it in JSON lines: on standard input
// {"id", "op": "open"|"call"|"quit", "page", "fn", "args"}, on standard
// output {"ready"}, {"id", "ok", "value"|"error"} and {"page", "event"}.
// Its standard error is a log for the test to show.
//
//   node driver.cjs --browser chromium|firefox --executable PATH --trust CERT.pem --work DIR
//
// NODE_PATH names the folder of the pinned packages (package.json here).
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const readline = require('node:readline');
const esbuild = require('esbuild');
const puppeteer = require('puppeteer-core');

const TONE_HZ = 880;

function option(name) {
  const i = process.argv.indexOf(`--${name}`);
  if (i < 0 || i + 1 >= process.argv.length)
    throw new Error(`missing --${name}`);
  return process.argv[i + 1];
}

function send(message) {
  process.stdout.write(`${JSON.stringify(message)}\n`);
}

function log(text) {
  process.stderr.write(`${text}\n`);
}

// A loop of a pure tone, a whole number of periods long so that the loop
// has no seam: the fake microphone plays it over and over.
function writeTone(file) {
  const rate = 48000;
  const samples = rate * 2;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; ++i)
    data.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * TONE_HZ * i) / rate)), i * 2);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  fs.writeFileSync(file, Buffer.concat([header, data]));
}

// The server certificate that the browser takes for this run only: the hash
// of its public key, as Chromium's SPKI list wants it.
function spkiHash(pemFile) {
  const certificate = new crypto.X509Certificate(fs.readFileSync(pemFile));
  const der = certificate.publicKey.export({ type: 'spki', format: 'der' });
  return crypto.createHash('sha256').update(der).digest('base64');
}

async function servePage() {
  const here = __dirname;
  const bundle = await esbuild.build({
    entryPoints: [path.join(here, 'phone.js')],
    bundle: true,
    write: false,
    format: 'iife',
    platform: 'browser',
    nodePaths: (process.env.NODE_PATH || '').split(path.delimiter).filter(Boolean),
    logLevel: 'warning',
  });
  const files = {
    '/': { type: 'text/html', body: fs.readFileSync(path.join(here, 'phone.html')) },
    '/phone.bundle.js': { type: 'text/javascript', body: Buffer.from(bundle.outputFiles[0].contents) },
  };
  const server = http.createServer((request, response) => {
    const file = files[request.url];
    if (request.url === '/favicon.ico') {
      response.writeHead(204).end();
      return;
    }
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': file.type, 'Cache-Control': 'no-store' }).end(file.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

function launchChromium(work) {
  const tone = path.join(work, 'tone.wav');
  writeTone(tone);
  const args = [
    '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream',
    `--use-file-for-fake-audio-capture=${tone}`,
    // Chromium's WebRTC leaves loopback interfaces out unless told: here
    // they are the only ones.
    '--allow-loopback-in-peer-connection',
    `--ignore-certificate-errors-spki-list=${spkiHash(option('trust'))}`,
    '--autoplay-policy=no-user-gesture-required',
    // Nothing of the browser's own goes out: no updates, sync, reports,
    // look-ups or first-run pages.
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-default-apps',
    '--disable-domain-reliability',
    '--disable-client-side-phishing-detection',
    '--disable-breakpad',
    '--disable-crash-reporter',
    '--disable-quic',
    '--disable-gpu',
    '--disable-features=MediaRouter,OptimizationHints,Translate,AutofillServerCommunication,CertificateTransparencyComponentUpdater',
    '--no-pings',
    '--no-first-run',
    '--no-default-browser-check',
    // Names are never looked up: only loopback addresses are used.
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.*',
  ];
  // The sandbox cannot start as root; a user keeps it.
  if (process.getuid?.() === 0)
    args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: option('executable'),
    headless: true,
    pipe: true,
    userDataDir: path.join(work, 'profile'),
    args,
    env: { ...process.env, HOME: work },
  });
}

// Firefox's fake devices: a pure tone of the frequency asked for, and a
// test picture. Its certificate checks are off for this profile's run
// (WebDriver's acceptInsecureCerts): it has no way to trust one more
// certificate alone, and it reaches nothing but loopback here.
function launchFirefox(work) {
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: option('executable'),
    headless: true,
    acceptInsecureCerts: true,
    userDataDir: path.join(work, 'profile'),
    extraPrefsFirefox: {
      'media.navigator.streams.fake': true,
      'media.navigator.permission.disabled': true,
      // A page that captures nothing gathers on the default route's address
      // alone, and fake devices count as capturing only with this. Without
      // it the default address here is 0.0.0.0: no candidate goes out, and
      // the one socket ICE has is bound to the port that the look-up of
      // that address just used, which fails at times (ICE fails at once).
      'media.navigator.permission.fake': true,
      'media.navigator.audio.fake_frequency': TONE_HZ,
      // Loopback candidates, as they are: the only interface here.
      'media.peerconnection.ice.loopback': true,
      'media.peerconnection.ice.default_address_only': false,
      // Interfaces are listed in the browser's own process: the socket
      // process's sandbox lists none in a namespace of loopback alone.
      'media.peerconnection.mtransport_process': false,
      'network.process.enabled': false,
      'media.peerconnection.ice.obfuscate_host_addresses': false,
      'media.peerconnection.ice.tcp': false,
      // No sound server here: a stand-in output runs the audio graph, so
      // that the page can play and measure what it receives.
      'media.cubeb.force_mock_context': true,
      'media.autoplay.default': 0,
      'media.autoplay.blocking_policy': 0,
      // Nothing of the browser's own goes out.
      'app.update.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'toolkit.telemetry.enabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      'media.gmp-manager.updateEnabled': false,
    },
    env: { ...process.env, HOME: work },
  });
}

async function main() {
  const work = option('work');
  const server = await servePage();
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await (option('browser') === 'firefox' ? launchFirefox(work) : launchChromium(work));
  const pages = new Map();

  const quit = async () => {
    await browser.close().catch(() => {});
    server.close();
    process.exit(0);
  };

  const handle = async (request) => {
    if (request.op === 'open') {
      const page = await browser.newPage();
      page.on('console', (m) => log(`[${request.page}] ${m.type()}: ${m.text()}`));
      page.on('pageerror', (e) => log(`[${request.page}] page error: ${e.message}`));
      await page.exposeFunction('quorvelEvent', (text) => send({ page: request.page, event: JSON.parse(text) }));
      await page.goto(url);
      pages.set(request.page, page);
      return browser.version();
    }
    if (request.op === 'call') {
      const page = pages.get(request.page);
      if (!page)
        throw new Error(`no page ${request.page}`);
      return page.evaluate((fn, a) => window.phone[fn](...a), request.fn, request.args || []);
    }
    if (request.op === 'quit')
      return quit();
    throw new Error(`unknown op ${request.op}`);
  };

  const lines = readline.createInterface({ input: process.stdin });
  lines.on('line', (line) => {
    let request;
    try {
      request = JSON.parse(line);
    } catch (e) {
      log(`not JSON: ${line}`);
      return;
    }
    handle(request).then(
      (value) => send({ id: request.id, ok: true, value: value === undefined ? null : value }),
      (e) => send({ id: request.id, ok: false, error: String(e && e.message ? e.message : e) }),
    );
  });
  lines.on('close', quit);
  send({ ready: true, version: await browser.version(), toneHz: TONE_HZ });
}

main().catch((e) => {
  log(`driver failed: ${e && e.stack ? e.stack : e}`);
  process.exit(1);
});
