#pragma once
// The throw-away certificate authority and the server certificate for 127.0.0.1 and localhost.
#include <QString>

struct CertPaths {
    QString ca;   // ca.pem: the certificate the client trusts explicitly
    QString cert; // server.pem
    QString key;  // server.key, mode 0600
};

// Makes the CA and the server certificate in dir on first use and reuses them afterwards.
// Throws std::runtime_error when they cannot be made or written.
CertPaths ensureCertificates(const QString &dir);
