#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace wharfside::data {
class CDatabase;
class CDBUser;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::admin {

// Everything the user sheet shows and edits. Domain, root directory and the session
// flag are not on it.
struct UserSheet {
    QString login;
    // A password typed on the sheet; nothing keeps the stored one.
    std::optional<QString> password;
    // Whether the stored account has a password (shown, never stored from here).
    bool passwordSet = false;
    qint32 groupId = 0;
    qint64 maxLogins = 1;
    bool locked = false;
    QString startDirectory = QStringLiteral("/");
    qint64 uploads = 0;
    qint64 downloads = 0;
    bool deleteOwnFiles = true;
    bool overwriteOwnFiles = true;
    bool renameOwnFiles = true;
    qint64 ratio = 0;
    qint64 spaceLimit = 0; // thousands of bytes; 0 is no limit
    // Transfer speed limits in KiB/s; 0 leaves the group's (none when it has none).
    qint64 downloadRate = 0;
    qint64 uploadRate = 0;
    QString name, address1, address2, city, state, postal, country;
    QString phoneHome, phoneWork, phoneFax, email;
    QString message, notes;
    QDateTime lastOn; // read only
};

// One row of the users list.
struct UserListRow {
    qint32 id = 0;
    QString login;
    qint32 domainId = 0;
    QString domainName;
    qint32 groupId = 0;
    QString groupName;
    QDateTime lastOn;
};

// Users: adding one with its root directory, editing, the two ways of deleting, and
// the lists to choose from. Every rule, message and question of the user sheet and the
// user commands lives here; the windows and the command line only fill a UserSheet and
// show what comes back. Messages and questions go through the prompter.
class CUserAdmin {
public:
    static QString loginTaken() { return QStringLiteral("A user by this name already exists."); }
    static QString loginCannotBeBlank() { return QStringLiteral("The login cannot be blank."); }
    static QString anonymousRenamed()
    {
        return QStringLiteral("You cannot change the name of the 'anonymous' user.");
    }
    static QString anonymousFromList()
    {
        return QStringLiteral("Cannot delete the 'anonymous' user.");
    }
    static QString anonymousFromTree()
    {
        return QStringLiteral("Can't delete the anonymous user.");
    }
    static QString deleteQuestion()
    {
        return QStringLiteral("Deleting User.  File records will be deleted, but the files will "
                              "be left and must be deleted manually.  Are you sure you want to do "
                              "this?");
    }
    static QString otherDomainGroup()
    {
        return QStringLiteral("Users may not be moved between domains.");
    }
    static QString passwordNotStored()
    {
        return QStringLiteral("The password could not be stored.");
    }

    // The limits of the sheet's fields.
    static constexpr int kLoginChars = 15;
    static constexpr int kPasswordChars = 15;

    CUserAdmin(data::CDatabase& db, data::IPrompter& prompter) : m_db(db), m_prompter(prompter) {}

    // The sheet of a new user of the group.
    static UserSheet newUser(qint32 groupId);
    // The sheet of a stored user, its password left untyped; nothing when it is gone.
    std::optional<UserSheet> sheet(qint32 userId) const;

    // The checks the sheet's fields make before it closes, in page order; the first
    // refusal is shown.
    bool checkSheet(const UserSheet& sheet) const;

    // Adds the user to the domain with a root directory of its own, closed to others.
    // Returns the new user's ID, or nothing when refused (nothing is written then).
    std::optional<qint32> add(qint32 domainId, const UserSheet& sheet);
    // Stores the sheet for the user; returns the login as stored, or nothing when refused
    // (nothing of the sheet is stored then).
    std::optional<QString> edit(qint32 userId, const UserSheet& sheet);
    // Deleting from the users list: asks first, then refuses "anonymous".
    bool removeFromList(qint32 userId);
    // Deleting from the tree: refuses "anonymous" first, then asks.
    bool removeFromTree(qint32 userId);
    // A user dropped on a group: only a group of the user's own domain is accepted.
    bool moveToGroup(qint32 userId, qint32 groupId);

    // Every user of every domain.
    std::vector<UserListRow> list() const;
    // The users of a domain (to choose an owner from), by login.
    std::vector<UserListRow> usersOf(qint32 domainId) const;

private:
    void store(data::CDBUser& row, const UserSheet& sheet, const QString& hashedPassword) const;
    std::optional<QString> hashTyped(const UserSheet& sheet) const;
    void removeWithFiles(qint32 userId);

    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
};

} // namespace wharfside::admin
