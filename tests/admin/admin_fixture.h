#pragma once

#include "backend_fixture.h"
#include "domain_admin.h"
#include "domain_seeding.h"
#include "group_admin.h"
#include "records.h"
#include "scripted_prompter.h"
#include "user_admin.h"

namespace wharfside::testing {

// A fresh database holding the domain "Default" with its built-in rows, the services
// over it, and a scripted prompter that records every message and question.
class AdminTest : public BackendTest {
protected:
    using Answer = data::IPrompter::Answer;

    void SetUp() override
    {
        BackendTest::SetUp();
        admin::seeding::ensureDefaultDomain(db());
        defaultDomain = domainNamed("Default");
    }

    admin::CUserAdmin users() { return admin::CUserAdmin(db(), prompter); }
    admin::CGroupAdmin groups() { return admin::CGroupAdmin(db(), prompter); }
    admin::CDomainAdmin domains() { return admin::CDomainAdmin(db(), prompter); }

    qint32 domainNamed(const QString& name)
    {
        const auto id = db().queryValue(QStringLiteral("select id from home where name=?"), {name});
        return id ? id->toInt() : 0;
    }
    // A domain with its built-in rows, added directly.
    qint32 otherDomain(const QString& name)
    {
        data::CDBHome home(db());
        home.addNew();
        home.m_Name = name;
        home.update();
        admin::seeding::seedDomain(db(), home.m_ID);
        return home.m_ID;
    }
    qint32 systemGroup(qint32 domain)
    {
        return db()
            .queryValue(QStringLiteral("select id from groups where name='system' and domain=?"),
                        {domain})
            ->toInt();
    }
    qint32 userId(const QString& login, qint32 domain)
    {
        const auto id = db().queryValue(
            QStringLiteral("select id from users where login=? and domain=?"), {login, domain});
        return id ? id->toInt() : 0;
    }
    // Rows of a table, optionally only those a filter with bound values admits.
    int count(const QString& table, const QString& where = {},
              const std::vector<data::SqlValue>& params = {})
    {
        const QString sql = QStringLiteral("select count(*) from ") + table +
                            (where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
        return db().queryValue(sql, params)->toInt();
    }
    // The last message shown, or nothing.
    QString lastMessage() const
    {
        return prompter.messages().empty() ? QString() : prompter.messages().back();
    }

    CScriptedPrompter prompter;
    qint32 defaultDomain = 0;
};

} // namespace wharfside::testing
