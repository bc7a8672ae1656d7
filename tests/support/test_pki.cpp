/*
 * Builds a small certificate chain in memory and hands it out as PEM text. makeTestPki() generates
 * two keys, has newCertificate() sign the authority with its own key and then the server
 * certificate with the authority's key, and turns the results into text with toPem(). The smart
 * pointers free the OpenSSL objects on every path, including when check() throws.
 */
#include "support/test_pki.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velbrook::mailer::test {

namespace {

// One deleter with an overload per OpenSSL type lets Owned<T> serve all three; another type needs
// its own overload here.
struct OpenSslDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(X509* certificate) const { X509_free(certificate); }
  void operator()(BIO* bio) const { BIO_free(bio); }
};
template <class T>
using Owned = std::unique_ptr<T, OpenSslDeleter>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

Owned<EVP_PKEY> newKey() {
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// Signs `subjectKey` under `issuer` (itself when null) with the given extensions.
Owned<X509> newCertificate(EVP_PKEY* subjectKey, const std::string& commonName, long serial,
                           X509* issuer, EVP_PKEY* issuerKey,
                           const std::vector<std::pair<int, const char*>>& extensions) {
  Owned<X509> certificate(X509_new());
  X509* x = certificate.get();
  // Extensions exist only in version 3 certificates.
  check(x && X509_set_version(x, X509_VERSION_3), "certificate");
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  // Valid from one hour ago, which tolerates a slightly slow clock on the verifying side, until 24
  // hours from now.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  check(X509_set_pubkey(x, subjectKey), "public key");
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // The issuer name is copied, so a self-signed certificate needs its common name filled in before
  // this call.
  check(X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name), "issuer");
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context supplies the keys behind the computed values: "hash" uses this certificate's
  // public key, set above, and "keyid" copies the issuer's subject key identifier. The authority
  // must therefore carry that identifier before it signs others.
  X509V3_set_ctx(&context, issuer ? issuer : x, x, nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, value);
    X509_add_ext(x, extension, -1);
    // X509_add_ext stores a copy, so the original is still ours to free.
    X509_EXTENSION_free(extension);
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  check(X509_sign(x, issuerKey, EVP_sha256()) > 0, "signature");
  return certificate;
}

template <class Write>
std::string toPem(Write write) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  check(bio && write(bio.get()), "PEM");
  char* data = nullptr;
  long length = BIO_get_mem_data(bio.get(), &data);
  // The bytes belong to the BIO, so they are copied out before it is freed on return.
  return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

TestPki makeTestPki(const std::string& caName) {
  Owned<EVP_PKEY> caKey = newKey();
  // A null issuer and its own key make the authority self-signed.
  Owned<X509> ca = newCertificate(caKey.get(), caName, 1, nullptr, caKey.get(),
                                  {{NID_basic_constraints, "critical,CA:TRUE"},
                                   {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                   {NID_subject_key_identifier, "hash"}});
  Owned<EVP_PKEY> serverKey = newKey();
  Owned<X509> server = newCertificate(serverKey.get(), "localhost", 2, ca.get(), caKey.get(),
                                      {{NID_basic_constraints, "critical,CA:FALSE"},
                                       {NID_key_usage, "critical,digitalSignature"},
                                       {NID_ext_key_usage, "serverAuth"},
                                       {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                       {NID_authority_key_identifier, "keyid"}});
  TestPki pki;
  pki.caCertificate = toPem([&](BIO* bio) { return PEM_write_bio_X509(bio, ca.get()); });
  pki.serverCertificate = toPem([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); });
  pki.serverKey = toPem([&](BIO* bio) {
    // Without a cipher the key is written unencrypted, so it loads without a passphrase.
    return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return pki;
}

}  // namespace velbrook::mailer::test
