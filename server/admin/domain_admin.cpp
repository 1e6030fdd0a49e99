/*
 * Edits the domain table for the administrator's sheet: it reads rows into DomainTexts, checks
 * typed texts against the column limits and the certificate pair, and writes them back. add and
 * edit both run checkFields and accept before writing. add inserts the row and seeds it inside one
 * inOneTransaction call, while edit writes to the row it opened. Each refusal is shown through
 * m_prompter and reported as an empty optional or false. The default domain is recognised by its
 * name: it keeps that name and an empty IP, and it cannot be removed.
 */
#include "domain_admin.h"

#include "account_store.h"
#include "address_pattern.h"
#include "domain_seeding.h"
#include "field_rules.h"
#include "prompter.h"
#include "records.h"
#include "rule_lines.h"
#include "tls_context.h"
#include "unit_of_work.h"

namespace wharfside::admin {

using namespace wharfside::data;

// The sheet's limit for the header and footer must equal the kText limit that checkFields applies,
// so the build fails if one changes without the other.
static_assert(CDomainAdmin::kIndexTextChars == kText, "the header and footer columns");

namespace {

// The brace list relies on DomainTexts keeping its members in this order: name, ip, motd, header,
// footer, certificate, key.
DomainTexts textsOf(const CDBHome& row)
{
    return {row.m_Name,           row.m_IP,    row.m_MOTD, row.m_TextHeader, row.m_TextFooter,
            row.m_TLSCertificate, row.m_TLSKey};
}

void store(CDBHome& row, const DomainTexts& t)
{
    row.m_Name = t.name;
    // The server looks the domain up by the local address's own text, which for IPv6
    // is the shortest form: "0:0::1" is kept as "::1".
    row.m_IP = canonicalAddress(t.ip);
    row.m_MOTD = t.motd;
    row.m_TextHeader = t.textHeader;
    row.m_TextFooter = t.textFooter;
    // Only the two certificate paths are trimmed, matching what checkCertificate tested; the other
    // texts are stored as typed.
    row.m_TLSCertificate = t.certificateFile.trimmed();
    row.m_TLSKey = t.keyFile.trimmed();
}

} // namespace

DomainTexts CDomainAdmin::newDomain()
{
    DomainTexts t;
    // add passes this name to accept as openedWith, so a new domain is never mistaken for the
    // default one and its typed name is always checked for being taken.
    t.name = QStringLiteral("New");
    return t;
}

std::vector<DomainRow> CDomainAdmin::list() const
{
    std::vector<DomainRow> rows;
    // One row per domain, in the order forEachDomain visits them.
    CAccountStore(m_db).forEachDomain([&](const CDBHome& home) {
        rows.push_back({home.m_ID, textsOf(home)});
    });
    return rows;
}

std::optional<DomainTexts> CDomainAdmin::texts(qint32 domainId) const
{
    const auto home = CAccountStore(m_db).domain(domainId);
    if (!home)
        return std::nullopt;
    return textsOf(*home);
}

// The && chain stops at the first failing field, so at most one message is shown, and the
// certificate pair is only loaded once every length has passed.
bool CDomainAdmin::checkFields(const DomainTexts& t) const
{
    // The columns are the limits: longer texts are refused rather than cut.
    return fields::atMost(t.name, kText, m_prompter) && fields::atMost(t.ip, kText, m_prompter) &&
           fields::atMost(t.motd, kLongText, m_prompter) &&
           fields::atMost(t.textHeader, kText, m_prompter) &&
           fields::atMost(t.textFooter, kText, m_prompter) &&
           fields::atMost(t.certificateFile, kPathText, m_prompter) &&
           fields::atMost(t.keyFile, kPathText, m_prompter) && checkCertificate(t);
}

bool CDomainAdmin::checkCertificate(const DomainTexts& t) const
{
    // Both paths are trimmed first, so a path made only of spaces counts as empty: a certificate
    // of "  " with an empty key passes as neither.
    const QString certificate = t.certificateFile.trimmed();
    const QString key = t.keyFile.trimmed();
    if (certificate.isEmpty() && key.isEmpty())
        return true;
    if (certificate.isEmpty() || key.isEmpty()) {
        m_prompter.showMessage(certificateNeedsKey());
        return false;
    }
    // Checked as the server loads it, so a mistake shows now rather than at a client's
    // AUTH; the message names the file, never what it holds.
    QString problem;
    // On failure, load fills problem with the text that is shown.
    if (!tls::CTlsContext::load(certificate, key, &problem)) {
        m_prompter.showMessage(problem);
        return false;
    }
    return true;
}

// For the default domain, only its own name with an empty IP is accepted, and no name lookup is
// made. For any other domain the name is looked up only when it is new or changed, so saving a
// domain that was not renamed does not find itself.
bool CDomainAdmin::accept(const QString& openedWith, bool isNew, const DomainTexts& t) const
{
    if (openedWith == defaultName()) {
        if (t.name != defaultName() || !t.ip.isEmpty()) {
            m_prompter.showMessage(defaultNameAndIp());
            return false;
        }
        return true;
    }
    if (isNew || t.name != openedWith) {
        if (CAccountStore(m_db).domainNamed(t.name)) {
            m_prompter.showMessage(nameTaken(t.name));
            return false;
        }
    }
    return true;
}

std::optional<qint32> CDomainAdmin::add(const DomainTexts& texts, const CRuleList* rules)
{
    // Both checks run before the transaction starts, so a refused domain writes nothing.
    if (!checkFields(texts) || !accept(newDomain().name, true, texts))
        return std::nullopt;
    return inOneTransaction(m_db, [&](CDatabase& db) {
        CDBHome home(db);
        home.addNew();
        store(home, texts);
        home.update(); // the insert leaves the new row's key in m_ID
        const qint32 domainId = home.m_ID;
        // The seeding and the rules run inside the same transaction as the insert, so they are
        // written together with the new row.
        seeding::seedDomain(db, domainId);
        if (rules)
            rules->save(db, domainId);
        return domainId;
    });
}

std::optional<QString> CDomainAdmin::edit(qint32 domainId, const DomainTexts& texts,
                                          const CRuleList* rules)
{
    // An unknown ID returns nothing without showing a message.
    const auto home = CAccountStore(m_db).domain(domainId);
    if (!home)
        return std::nullopt;
    if (!checkFields(texts))
        return std::nullopt;
    // Because the rules are saved here, they stay saved even when accept then refuses the texts
    // and the row is not written.
    if (rules)
        rules->save(m_db, domainId);
    if (!accept(home->m_Name, false, texts))
        return std::nullopt;
    home->edit();
    store(*home, texts);
    home->update();
    // After accept succeeds, this is the typed name just stored.
    return home->m_Name;
}

bool CDomainAdmin::remove(qint32 domainId)
{
    const auto home = CAccountStore(m_db).domain(domainId);
    if (!home)
        return false;
    // The default domain is recognised only by its name.
    if (home->m_Name == defaultName()) {
        m_prompter.showMessage(cannotDeleteDefault());
        return false;
    }
    IPrompter::Question warning;
    warning.text = deleteQuestion();
    warning.buttons = IPrompter::Buttons::YesNo;
    // No is preselected, so accepting the default button does not delete anything.
    warning.preselected = IPrompter::Answer::No;
    if (m_prompter.ask(warning).answer != IPrompter::Answer::Yes)
        return false;
    // All of the domain's rows are deleted in one inOneTransaction call rather than row by row
    // outside it.
    inOneTransaction(m_db,
                     [&](CDatabase& db) { CAccountStore(db).deleteDomainWithRows(domainId); });
    return true;
}

} // namespace wharfside::admin
