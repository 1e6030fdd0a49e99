#pragma once

#include "settings_store.h"

#include <QTemporaryDir>

#include <memory>

namespace wharfside::testing {

// A settings store of its own in a temporary folder, gone with the object: tests set
// values through the same typed keys the program reads.
class CTemporarySettings {
public:
    CTemporarySettings() : m_store(std::make_unique<settings::CSettingsStore>(filePath())) {}

    settings::CSettingsStore& store() { return *m_store; }
    QString filePath() const { return m_dir.path() + QStringLiteral("/Corvane/Wharfside.conf"); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<settings::CSettingsStore> m_store;
};

} // namespace wharfside::testing
