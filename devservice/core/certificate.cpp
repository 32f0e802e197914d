#include "devservice/core/certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace devservice {

namespace {

constexpr long ValidDays = 3650;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

bool addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) {
        return false;
    }
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

std::unique_ptr<FILE, FileCloser> openPrivate(const std::filesystem::path& path)
{
    const mode_t previous = umask(077);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    umask(previous);
    return file;
}

} // namespace

std::string ensureCertificate(const std::filesystem::path& certificatePath, const std::filesystem::path& keyPath)
{
    std::error_code ignored;
    if (std::filesystem::exists(certificatePath, ignored) && std::filesystem::exists(keyPath, ignored)) {
        return {};
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate) {
        return "cannot make a key for the HTTPS port";
    }
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), static_cast<long>(std::time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), ValidDays * 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate.get(), name);
    const bool extended = addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE") &&
                          addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
                          addExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
    if (!extended || X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
        return "cannot sign the certificate of the HTTPS port";
    }
    auto keyFile = openPrivate(keyPath);
    if (!keyFile || PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return "cannot write " + keyPath.string();
    }
    std::unique_ptr<FILE, FileCloser> certificateFile(std::fopen(certificatePath.c_str(), "wb"));
    if (!certificateFile || PEM_write_X509(certificateFile.get(), certificate.get()) != 1) {
        return "cannot write " + certificatePath.string();
    }
    return {};
}

} // namespace devservice
