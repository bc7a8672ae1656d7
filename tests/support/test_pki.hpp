#pragma once

#include <string>

namespace velbrook::mailer::test {

// A throwaway certificate authority and a server certificate it signed for "localhost" and
// 127.0.0.1, all PEM text, made fresh with the OpenSSL API so no files or tools are needed.
struct TestPki {
  std::string caCertificate;
  std::string serverCertificate;
  std::string serverKey;
};

TestPki makeTestPki(const std::string& caName);

}  // namespace velbrook::mailer::test
