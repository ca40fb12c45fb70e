// A throw-away certificate authority for tests and local test servers.
#include "platform/comm/BlockingSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace platform::comm {

namespace {

std::string pemOf(X509* cert) {
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(out, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  // The buffer belongs to the BIO, so the text is copied before BIO_free().
  std::string text(data, static_cast<size_t>(size));
  BIO_free(out);
  return text;
}

std::string pemOf(EVP_PKEY* key) {
  BIO* out = BIO_new(BIO_s_mem());
  // No cipher is given, so the key is written unencrypted and loads without a password.
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  std::string text(data, static_cast<size_t>(size));
  BIO_free(out);
  return text;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context names the certificates from which values such as "hash" and "keyid" are computed.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("test certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* newCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
  X509* cert = X509_new();
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from one hour ago to one day ahead; the early start tolerates small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  return cert;
}

}  // namespace

TestCertificates makeTestCertificates(const std::string& serverName) {
  EVP_PKEY* caKey = EVP_EC_gen("P-256");
  EVP_PKEY* serverKey = EVP_EC_gen("P-256");
  if (!caKey || !serverKey) throw std::runtime_error("test certificate keys");

  X509* ca = newCertificate(caKey, "Halvik test authority", 1);
  // The authority is its own issuer, and signing with its own key below makes it self-signed.
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  // The server's "keyid" extension further down copies this identifier, so it has to be present by
  // then.
  addExtension(ca, ca, NID_subject_key_identifier, "hash");
  // Signing comes after the extensions, because the signature covers them and a later change would
  // make it invalid.
  X509_sign(ca, caKey, EVP_sha256());

  X509* server = newCertificate(serverKey, serverName, 2);
  X509_set_issuer_name(server, X509_get_subject_name(ca));
  unsigned char scratch[sizeof(in6_addr)];
  const bool ip = ::inet_pton(AF_INET, serverName.c_str(), scratch) == 1 ||
                  ::inet_pton(AF_INET6, serverName.c_str(), scratch) == 1;
  addExtension(server, ca, NID_subject_alt_name, (ip ? "IP:" : "DNS:") + serverName);
  addExtension(server, ca, NID_basic_constraints, "CA:FALSE");
  addExtension(server, ca, NID_ext_key_usage, "serverAuth");
  addExtension(server, ca, NID_authority_key_identifier, "keyid");
  X509_sign(server, caKey, EVP_sha256());

  TestCertificates out{pemOf(ca), pemOf(server), pemOf(serverKey)};
  X509_free(ca);
  X509_free(server);
  // The authority's key is not part of the result, so nothing more can be signed with it after
  // this.
  EVP_PKEY_free(caKey);
  EVP_PKEY_free(serverKey);
  return out;
}

}  // namespace platform::comm
