#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::admin {

class CRuleList;

// The texts of a domain as its sheet edits them.
struct DomainTexts {
    QString name;
    QString ip;
    QString motd;
    QString textHeader;
    QString textFooter;
    // The domain's own TLS certificate chain and key (PEM files), both or neither;
    // neither: sessions on its address get the server's certificate.
    QString certificateFile;
    QString keyFile;
};

struct DomainRow {
    qint32 id = 0;
    DomainTexts texts;
};

// Domains: adding one (seeded with its built-in group, user and root directory),
// editing its texts with the rules of the default domain, deleting it with everything
// recorded for it. The rule page's list (CRuleList) is handed in when the page was
// used; without it a domain's rules stay as they are.
class CDomainAdmin {
public:
    static QString defaultNameAndIp()
    {
        return QStringLiteral("The name and IP may not be set for the default domain.");
    }
    static QString nameTaken(const QString& name)
    {
        return QStringLiteral("A domain by the name '%1' already exists.").arg(name);
    }
    static QString cannotDeleteDefault()
    {
        return QStringLiteral("Cannot delete the default domain.");
    }
    static QString deleteQuestion()
    {
        return QStringLiteral("EXTREME WARNING! This will delete all database records related "
                              "to the domain.  Physical files will not be deleted.  Are you "
                              "really sure?");
    }
    static QString defaultName() { return QStringLiteral("Default"); }
    // The most a text index's header or footer keeps (its column).
    static constexpr int kIndexTextChars = 255;
    static QString certificateNeedsKey()
    {
        return QStringLiteral("A domain's own certificate needs both files: the certificate "
                              "chain and its key.");
    }

    CDomainAdmin(data::CDatabase& db, data::IPrompter& prompter) : m_db(db), m_prompter(prompter) {}

    // The texts a new domain's sheet opens with.
    static DomainTexts newDomain();

    // Every domain, in the order they were added.
    std::vector<DomainRow> list() const;
    std::optional<DomainTexts> texts(qint32 domainId) const;

    // Adds the domain and seeds it; then stores the rules, if given. Returns the new
    // domain's ID, or nothing when refused (nothing is written then).
    std::optional<qint32> add(const DomainTexts& texts, const CRuleList* rules = nullptr);
    // Stores the texts. The rules, if given, are stored first, before the checks of the
    // name and IP, as the sheet saves its rule page when it closes. Returns the name to
    // show for the domain, or nothing when the texts were refused.
    std::optional<QString> edit(qint32 domainId, const DomainTexts& texts,
                                const CRuleList* rules = nullptr);
    // Deletes the domain and every row recorded for it (users, entries, groups, SITE
    // grants) after the warning; host files stay. The default domain is refused.
    bool remove(qint32 domainId);

private:
    bool checkFields(const DomainTexts& texts) const;
    // Both certificate files or neither, and a pair the server can load.
    bool checkCertificate(const DomainTexts& texts) const;
    // The checks made when the sheet is closed with OK.
    bool accept(const QString& openedWith, bool isNew, const DomainTexts& texts) const;

    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
};

} // namespace wharfside::admin
