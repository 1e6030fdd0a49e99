/*
 * Moves the settings dialog's values between the settings store and the editable form, and checks
 * the typed fields. load turns stored numbers into text and switches into bools, and save turns
 * them back. The check functions must have nothing to say before save runs, because save converts
 * with toInt, and a text that is not a number would be written as 0.
 */
#include "settings_form.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace wharfside::console {

namespace key = settings::key;

// load and save both index this table with the same i as the form's log array, so the position of
// a key here decides which checkbox it belongs to.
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
    form.passivePortMin = QString::number(store.read(key::PassivePortMin));
    form.passivePortMax = QString::number(store.read(key::PassivePortMax));
    form.passiveAddress = store.read(key::PassiveAddress);
    form.database = store.read(key::Database);
    form.login = store.read(key::DBLogin);
    form.password = store.read(key::DBPassword);
    for (int i = 0; i < kLogSwitches; ++i)
        form.log[i] = store.read(*logKeys()[i]) != 0;
    form.newEntryBits = settings::readBits(store, settings::kNewEntryBitKeys);
    // A stored value outside 0 to 3 is clamped, e.g. 5 becomes 3 and -1 becomes 0, and save writes
    // the clamped value back.
    form.tlsPolicy = std::clamp(store.read(key::TLS), 0, 3);
    form.tlsCertificate = store.read(key::TLSCertificate);
    form.tlsKey = store.read(key::TLSKey);
    form.tlsProtectData = store.read(key::TLSProtectData) != 0;
    form.tlsSessionReuse = store.read(key::TLSSessionReuse) != 0;
    return form;
}

void SettingsForm::save(settings::CSettingsStore& store) const
{
    store.write(key::Mail, mail);
    // Trimmed like the text timeoutProblem checked, so " 120 " is stored as 120.
    store.write(key::Timeout, timeout.trimmed().toInt());
    store.write(key::Lookup, lookup ? 1 : 0);
    store.write(key::PassivePortMin, passivePortMin.trimmed().toInt());
    store.write(key::PassivePortMax, passivePortMax.trimmed().toInt());
    store.write(key::PassiveAddress, passiveAddress.trimmed());
    // The database, login and password are written as typed, spaces included.
    store.write(key::Database, database);
    store.write(key::DBLogin, login);
    store.write(key::DBPassword, password);
    for (int i = 0; i < kLogSwitches; ++i)
        store.write(*logKeys()[i], log[i] ? 1 : 0);
    // The flags are paired by index with kNewEntryBitKeys.
    for (size_t i = 0; i < newEntryBits.size(); ++i)
        store.write(*settings::kNewEntryBitKeys[i], newEntryBits[i] ? 1 : 0);
    store.write(key::TLS, tlsPolicy);
    store.write(key::TLSCertificate, tlsCertificate.trimmed());
    store.write(key::TLSKey, tlsKey.trimmed());
    store.write(key::TLSProtectData, tlsProtectData ? 1 : 0);
    store.write(key::TLSSessionReuse, tlsSessionReuse ? 1 : 0);
}

std::optional<QString> timeoutProblem(const QString& typed)
{
    const QString digits = typed.trimmed();
    // Every character must be a digit, so "+60", "-5" and "60s" all get the plain integer message
    // before toInt sees them.
    bool whole = !digits.isEmpty();
    for (const QChar c : digits)
        whole = whole && c >= u'0' && c <= u'9';
    if (!whole)
        return QStringLiteral("Please enter an integer.");
    bool ok = false;
    // A digit run too long for an int, e.g. "99999999999", makes ok false, and it gets the range
    // message.
    const int seconds = digits.toInt(&ok);
    if (!ok || seconds < kMinTimeout || seconds > kMaxTimeout)
        return QStringLiteral("Please enter an integer between %1 and %2.")
            .arg(kMinTimeout)
            .arg(kMaxTimeout);
    return std::nullopt;
}

namespace {

// 0 for an empty field; nothing when it is not a whole number.
std::optional<int> typedPort(const QString& typed)
{
    const QString digits = typed.trimmed();
    if (digits.isEmpty())
        return 0;
    // More than five digits cannot be a port, and this also keeps toInt away from overflow: the
    // value returned is at most 99999.
    if (digits.size() > 5)
        return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return digits.toInt();
}

} // namespace

std::optional<PassiveProblem> passiveProblem(const SettingsForm& form)
{
    using Field = PassiveProblem::Field;
    const QString range = QStringLiteral("Please enter 0 (any port) or a port from 1024 to 65535.");
    const std::optional<int> low = typedPort(form.passivePortMin);
    // Zero passes as no limit, while "80" is refused as below 1024 and "70000" as above 65535.
    if (!low || (*low != 0 && *low < 1024) || *low > 65535)
        return PassiveProblem{Field::PortMin, range};
    const std::optional<int> high = typedPort(form.passivePortMax);
    if (!high || (*high != 0 && *high < 1024) || *high > 65535)
        return PassiveProblem{Field::PortMax, range};
    // The order is checked only when both ends are set, so a low end of 0 with a high end of 2000
    // passes.
    if (*low != 0 && *high != 0 && *low > *high)
        return PassiveProblem{Field::PortMax,
                              QStringLiteral("The last passive port must not be below the first.")};
    const QByteArray address = form.passiveAddress.trimmed().toLatin1();
    in_addr bytes{};
    // inet_pton returns 1 only for a dotted IPv4 address, so a host name or an IPv6 address is
    // refused, and an empty field skips the check.
    if (!address.isEmpty() && ::inet_pton(AF_INET, address.constData(), &bytes) != 1)
        return PassiveProblem{Field::Address,
                              QStringLiteral("Please enter an IPv4 address such as 203.0.113.5, "
                                             "or nothing to announce the address clients reach.")};
    return std::nullopt;
}

} // namespace wharfside::console
