#pragma once

#include <QString>

namespace wharfside::tls {

// Writes a self-signed certificate for `hostName` (an EC P-256 key, valid ten years)
// and its key, the key file readable by its owner only. False with a message when a
// file cannot be written.
bool writeSelfSigned(const QString& hostName, const QString& certificateFile,
                     const QString& keyFile, QString* error);

} // namespace wharfside::tls
