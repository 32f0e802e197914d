// HTTPS sources: the peer's certificate chain and host name are checked.
#include <gtest/gtest.h>

#include <httplib.h>

#include "kits/player/input/http_input.h"
#include "kits/player/input/http_settings.h"

#include "support/sandbox.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <thread>

using namespace player::input;

namespace {

/// Writes a self-signed certificate for `host` and its key.
void writeCertificate(const std::string& host, const std::string& certPath, const std::string& keyPath)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    X509_set_version(cert, 2); // version 3, for the extensions
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600 * 24);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    const std::string san = "DNS:" + host;
    for (auto [nid, value] :
         {std::pair{NID_subject_alt_name, san.c_str()}, std::pair{NID_basic_constraints, "CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(cert, key, EVP_sha256());
    FILE* file = std::fopen(certPath.c_str(), "w");
    PEM_write_X509(file, cert);
    std::fclose(file);
    file = std::fopen(keyPath.c_str(), "w");
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
    X509_free(cert);
    EVP_PKEY_free(key);
}

class Tls : public ::testing::Test {
protected:
    void serve(const std::string& certifiedHost)
    {
        cert = folder.file(QStringLiteral("cert.pem")).toStdString();
        const std::string key = folder.file(QStringLiteral("key.pem")).toStdString();
        writeCertificate(certifiedHost, cert, key);
        server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        server->Get("/a", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secure", "text/plain");
        });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running()) {
            std::this_thread::yield();
        }
    }
    ~Tls() override
    {
        if (server) {
            server->stop();
            thread.join();
        }
        setCaFile({});
    }

    std::unique_ptr<HttpInput> open(int& error)
    {
        return HttpInput::open("https://localhost:" + std::to_string(port) + "/a", {}, nullptr, error);
    }

    testsupport::TemporaryFolder folder;
    std::string cert;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
};

TEST_F(Tls, AnUntrustedCertificateFails)
{
    serve("localhost");
    int error = 0;
    EXPECT_FALSE(open(error));
}

TEST_F(Tls, ATrustedCertificateForTheHostPasses)
{
    serve("localhost");
    setCaFile(cert);
    int error = 0;
    auto input = open(error);
    ASSERT_TRUE(input) << error;
    uint8_t buffer[16];
    EXPECT_EQ(input->read(buffer, sizeof buffer), 6);
}

TEST_F(Tls, ATrustedCertificateForAnotherHostFails)
{
    serve("elsewhere.test");
    setCaFile(cert);
    int error = 0;
    EXPECT_FALSE(open(error));
}

} // namespace
