#include "host/tls_warm_up.h"

#include <openssl/ssl.h>

TlsWarmUp::TlsWarmUp()
    : _thread([] {
          // The library's own start runs once per process, whoever asks
          // first; a context made and dropped fetches the client's methods.
          if (OPENSSL_init_ssl(0, nullptr) == 1)
              SSL_CTX_free(SSL_CTX_new(TLS_client_method()));
      })
{
}

TlsWarmUp::~TlsWarmUp()
{
    wait();
}

void TlsWarmUp::wait()
{
    if (_thread.joinable())
        _thread.join();
}
