#include "settings_form.h"

namespace wharfside::console {

namespace key = settings::key;

const std::array<const settings::IntKey*, SettingsForm::kLogSwitches>& SettingsForm::logKeys()
{
    static const std::array<const settings::IntKey*, kLogSwitches> keys{
        &key::LogUPLOAD,  &key::LogDOWNLOAD, &key::LogRENAME, &key::LogDELETE,
        &key::LogCHMOD,   &key::LogCHGRP,    &key::LogCHOWN,  &key::LogKICK,
        &key::LogCONSOLE, &key::LogUMSG,     &key::LogLOGIN,  &key::LogLOGOUT,
    };
    return keys;
}

SettingsForm SettingsForm::load(const settings::CSettingsStore& store)
{
    SettingsForm form;
    form.mail = store.read(key::Mail);
    form.timeout = QString::number(store.read(key::Timeout));
    form.lookup = store.read(key::Lookup) != 0;
    form.database = store.read(key::Database);
    form.login = store.read(key::DBLogin);
    form.password = store.read(key::DBPassword);
    for (int i = 0; i < kLogSwitches; ++i)
        form.log[i] = store.read(*logKeys()[i]) != 0;
    form.newEntryBits = settings::readBits(store, settings::kNewEntryBitKeys);
    return form;
}

void SettingsForm::save(settings::CSettingsStore& store) const
{
    store.write(key::Mail, mail);
    store.write(key::Timeout, timeout.trimmed().toInt());
    store.write(key::Lookup, lookup ? 1 : 0);
    store.write(key::Database, database);
    store.write(key::DBLogin, login);
    store.write(key::DBPassword, password);
    for (int i = 0; i < kLogSwitches; ++i)
        store.write(*logKeys()[i], log[i] ? 1 : 0);
    for (size_t i = 0; i < newEntryBits.size(); ++i)
        store.write(*settings::kNewEntryBitKeys[i], newEntryBits[i] ? 1 : 0);
}

std::optional<QString> timeoutProblem(const QString& typed)
{
    const QString digits = typed.trimmed();
    bool whole = !digits.isEmpty();
    for (const QChar c : digits)
        whole = whole && c >= u'0' && c <= u'9';
    if (!whole)
        return QStringLiteral("Please enter an integer.");
    bool ok = false;
    const int seconds = digits.toInt(&ok);
    if (!ok || seconds < kMinTimeout || seconds > kMaxTimeout)
        return QStringLiteral("Please enter an integer between %1 and %2.")
            .arg(kMinTimeout)
            .arg(kMaxTimeout);
    return std::nullopt;
}

} // namespace wharfside::console
