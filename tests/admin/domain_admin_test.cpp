// Domains: the address pattern grammar, the rule list and how it is saved, adding with
// seeding, the rules of the default domain, and deletion with everything recorded.
#include "accounts.h"
#include "admin_fixture.h"
#include "rule_lines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace wharfside::admin;
using namespace wharfside::data;

namespace wharfside::testing {
namespace {

// Each typed pattern is either refused or accepted and shown again in its normal form. For
// example, "010" loses its leading zero, a full 0-255 range shows as "*", a lone "*" widens to all
// four octets, and a range must run from low to strictly higher, so "5-5" and "7-3" are refused.
// Any stray character refuses the whole text, including a trailing blank or a sign.
TEST(AddressPattern, FollowsTheGrammarExactly)
{
    const struct {
        const char* typed;
        // A null here means the typed text must be refused. Otherwise it is the exact text
        // formatAddressPattern must produce.
        const char* shownAgain; // nullptr: refused
    } cases[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"*.*.*.*", "*.*.*.*"},
        {"10.0-127.*.1", "10.0-127.*.1"},
        {"010.1.1.1", "10.1.1.1"},
        {"0-255.1.1.1", "*.1.1.1"},
        {"1.2.3", nullptr},
        {"1.2.3.4.5", nullptr},
        {"256.1.1.1", nullptr},
        {"5-5.1.1.1", nullptr},
        {"7-3.1.1.1", nullptr},
        {"1..2.3", nullptr},
        {"1.2.3.*5", nullptr},
        {"a.b.c.d", nullptr},
        {"1.2.3.4 ", nullptr},
        {"-1.2.3.4", nullptr},
        {"+1.2.3.4", nullptr},
        {"1-.2.3.4", nullptr},
        {"", nullptr},
        {"*", "*.*.*.*"},
        // IPv6: hex groups or "*", one "::" at most, shown in the shortest form.
        {"2001:DB8:0:0:0:0:0:*", "2001:db8::*"},
        {"2001:db8:*::*", "2001:db8:*::*"},
        {"::1", "::1"},
        {"::", "::"},
        {"fe80::", "fe80::"},
        {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
        {"*:*:*:*:*:*:*:*", "*:*:*:*:*:*:*:*"},
        {"0001:2::", "1:2::"},
        {"1:2:3:4:5:6:7", nullptr},
        {"1:2:3:4:5:6:7:8:9", nullptr},
        {"1::2::3", nullptr},
        {"12345::", nullptr},
        {"g::1", nullptr},
        {"1:2:3:4:5:6:7::8", nullptr},
        {":1::", nullptr},
        {"::ffff:1.2.3.4", nullptr},
        {"::ffff:0:*", nullptr}, // mapped: the IPv4 rules decide
        {"1::2 ", nullptr},
        {"**::", nullptr},
    };
    for (const auto& c : cases) {
        const auto pattern = parseAddressPattern(c.typed);
        EXPECT_EQ(pattern.has_value(), c.shownAgain != nullptr) << c.typed;
        // Formatting is only compared for accepted text; a wrongly accepted case already failed on
        // the line above.
        if (pattern && c.shownAgain) {
            EXPECT_EQ(formatAddressPattern(*pattern), c.shownAgain);
        }
    }
}

// IPv4 patterns also decide for peers given as IPv4-mapped IPv6 addresses (::ffff:a.b.c.d), but
// not for the older IPv4-compatible form. "*.*.*.*" and "*" match IPv6 peers too, while IPv6
// patterns never match an IPv4 or mapped peer. "2001:db8::*" fills out to seven fixed groups, so
// the peer 2001:db8::1:2 fails on its 1 in the seventh group.
TEST(AddressPattern, MatchesPeersOfBothFamilies)
{
    const struct {
        const char* pattern;
        const char* peer;
        bool matches;
    } cases[] = {
        {"10.*.*.*", "10.1.2.3", true},
        {"10.*.*.*", "11.1.2.3", false},
        {"10.*.*.*", "::ffff:10.1.2.3", true}, // a mapped peer is its IPv4 address
        {"10.*.*.*", "::a01:203", false},      // an IPv4-compatible one is not
        {"10.*.*.*", "2001:db8::1", false},
        {"*.*.*.*", "2001:db8::1", true}, // matches everything, IPv6 included
        {"*", "::1", true},
        {"2001:db8::*", "2001:db8::1:2", false},
        {"2001:db8::*", "2001:db8::2", true},
        {"2001:db8:*::*", "2001:db8:ffff::9", true},
        {"2001:DB8:*::*", "2001:0db8:0001:0000:0000:0000:0000:0009", true},
        {"::1", "::1", true},
        {"::1", "127.0.0.1", false},
        {"*:*:*:*:*:*:*:*", "127.0.0.1", false}, // IPv6 patterns leave IPv4 alone
        {"*:*:*:*:*:*:*:*", "::ffff:127.0.0.1", false},
        {"*:*:*:*:*:*:*:*", "fe80::1", true},
    };
    for (const auto& c : cases) {
        const auto pattern = parseAddressPattern(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->matches(c.peer), c.matches) << c.pattern << " " << c.peer;
        // The row's columns carry the same pattern.
        EXPECT_EQ(AddressPattern::fromColumns(pattern->columns()), *pattern) << c.pattern;
    }
}

class DomainAdmin : public AdminTest {
protected:
    struct BlockRow {
        int sequence;
        bool allow;
        // Only the first and fourth octet ranges are compared; the middle octets of a row are not
        // checked by these tests.
        int ip1lo, ip1hi, ip4lo, ip4hi;
        bool operator==(const BlockRow&) const = default;
    };
    std::vector<BlockRow> blockRows(qint32 domain)
    {
        std::vector<BlockRow> rows;
        CDBBlock b(db());
        b.setFilter("domain=?", {domain});
        b.setSort("sequence");
        b.forEachRow([&] {
            rows.push_back({b.m_Sequence, b.m_Allow, b.m_IP1Lo, b.m_IP1Hi, b.m_IP4Lo, b.m_IP4Hi});
        });
        return rows;
    }
};

// Lines hold the text as typed under "Admit" or "Block". After a save and reload, the text is
// shown in normal form under "Allow", so "010.0-255.*.7" comes back as "10.*.*.7". Sequence
// numbers start at 1 and follow the list order, as it stood after up(1) swapped the first two
// rules.
TEST_P(DomainAdmin, RuleListEditsInPlaceAndSavesInListOrder)
{
    CRuleList rules(prompter);
    rules.load(db(), defaultDomain);
    EXPECT_TRUE(rules.lines().isEmpty());
    EXPECT_FALSE(rules.up(0));
    EXPECT_FALSE(rules.remove(0));
    EXPECT_FALSE(rules.admit("1.2.3"));
    EXPECT_EQ(lastMessage(), "Invalid filter format.");
    ASSERT_TRUE(rules.admit("010.0-255.*.7"));
    ASSERT_TRUE(rules.block("10.*.*.*"));
    ASSERT_TRUE(rules.admit("192.168.1.*"));
    EXPECT_EQ(rules.lines(),
              QStringList({"Admit\t010.0-255.*.7", "Block\t10.*.*.*", "Admit\t192.168.1.*"}));
    // Moves past either end of the list are refused: up on the first rule, down on the last one.
    EXPECT_FALSE(rules.up(0));
    EXPECT_FALSE(rules.down(2));
    EXPECT_TRUE(rules.up(1)); // Block moves to the top
    rules.save(db(), defaultDomain);
    EXPECT_EQ(blockRows(defaultDomain), (std::vector<BlockRow>{{1, false, 10, 10, 0, 255},
                                                               {2, true, 10, 10, 7, 7},
                                                               {3, true, 192, 192, 0, 255}}));
    CRuleList again(prompter);
    again.load(db(), defaultDomain);
    EXPECT_EQ(again.lines(),
              QStringList({"Block\t10.*.*.*", "Allow\t10.*.*.7", "Allow\t192.168.1.*"}));

    // Saving replaces every earlier row; an empty list leaves none.
    EXPECT_TRUE(again.remove(0));
    EXPECT_TRUE(again.remove(0));
    again.save(db(), defaultDomain);
    EXPECT_EQ(blockRows(defaultDomain), (std::vector<BlockRow>{{1, true, 192, 192, 0, 255}}));
    EXPECT_TRUE(again.remove(0));
    again.save(db(), defaultDomain);
    EXPECT_TRUE(blockRows(defaultDomain).empty());
}

TEST_P(DomainAdmin, IPv6RulesAreStoredAndDecideForIPv6Peers)
{
    CRuleList rules(prompter);
    ASSERT_TRUE(rules.admit("10.*.*.*"));
    ASSERT_TRUE(rules.admit("2001:DB8:*::1"));
    ASSERT_TRUE(rules.block("*"));
    rules.save(db(), defaultDomain);
    CRuleList again(prompter);
    again.load(db(), defaultDomain);
    EXPECT_EQ(again.lines(),
              QStringList({"Allow\t10.*.*.*", "Allow\t2001:db8:*::1", "Block\t*.*.*.*"}));
    CAccounts accounts(db());
    EXPECT_FALSE(accounts.isBlocked(defaultDomain, "10.9.9.9"));
    EXPECT_FALSE(accounts.isBlocked(defaultDomain, "::ffff:10.9.9.9"));
    EXPECT_FALSE(accounts.isBlocked(defaultDomain, "2001:db8:ffff::1"));
    EXPECT_TRUE(accounts.isBlocked(defaultDomain, "2001:db8:ffff::2"));
    EXPECT_TRUE(accounts.isBlocked(defaultDomain, "::1"));
    EXPECT_TRUE(accounts.isBlocked(defaultDomain, "192.168.1.1"));
}

// add saves the rule list given with the sheet under the new domain id. It seeds one group and an
// anonymous user in that group with 255 logins, start directory "/" and one root row that others
// may read and execute.
TEST_P(DomainAdmin, AddSeedsTheDomainAndRefusesATakenName)
{
    CRuleList rules(prompter);
    rules.block("1.2.3.4");
    DomainTexts texts = CDomainAdmin::newDomain();
    texts.ip = "0:0::5"; // kept in the form the server compares: "::5"
    texts.motd = "Welcome";
    const std::optional<qint32> id = domains().add(texts, &rules);
    ASSERT_TRUE(id);
    EXPECT_EQ(domains().texts(*id)->name, "New");
    EXPECT_EQ(domains().texts(*id)->ip, "::5");
    EXPECT_EQ(blockRows(*id).size(), 1u);
    EXPECT_EQ(count("groups", "domain=?", {*id}), 1);
    const qint32 anonymous = userId("anonymous", *id);
    const UserSheet anon = *users().sheet(anonymous);
    EXPECT_EQ(std::tuple(anon.groupId, anon.maxLogins, anon.startDirectory, anon.name),
              std::tuple(systemGroup(*id), qint64(255), QString("/"), QString("Anonymous User")));
    EXPECT_EQ(count("files", "userid=? and parent=0 and `other read`=YES and `other execute`=YES",
                    {anonymous}),
              1);

    // Both a name added in this test and the seeded "Default" are refused with the same message.
    // The counts after the loop show that a refused add stores neither a domain nor its rules.
    for (const char* taken : {"New", "Default"}) {
        DomainTexts again = CDomainAdmin::newDomain();
        again.name = taken;
        EXPECT_FALSE(domains().add(again, &rules)) << taken;
        EXPECT_EQ(lastMessage(), CDomainAdmin::nameTaken(taken));
    }
    EXPECT_EQ(count("home"), 2);
    EXPECT_EQ(count("block"), 1);
}

// edit returns the stored name on success. For the default domain, any change to the name or any
// non-empty address is refused, and the other fields of that sheet, such as the motd, are not
// stored either.
TEST_P(DomainAdmin, TheDefaultDomainKeepsItsNameAndEmptyAddress)
{
    DomainTexts texts = *domains().texts(defaultDomain);
    texts.motd = "Harbour open";
    EXPECT_EQ(domains().edit(defaultDomain, texts), QString("Default"));
    EXPECT_EQ(domains().texts(defaultDomain)->motd, "Harbour open");

    CRuleList rules(prompter);
    rules.block("9.9.9.9");
    for (const auto& [name, ip] : {std::pair("Default", "10.0.0.1"), std::pair("Main", "")}) {
        DomainTexts changed = texts;
        changed.name = name, changed.ip = ip, changed.motd = "changed";
        EXPECT_FALSE(domains().edit(defaultDomain, changed, &rules));
        EXPECT_EQ(lastMessage(), CDomainAdmin::defaultNameAndIp());
    }
    EXPECT_EQ(domains().texts(defaultDomain)->motd, "Harbour open");
    // The rule page was saved as the sheet closed, before the refusal.
    EXPECT_EQ(blockRows(defaultDomain).size(), 1u);

    // Other domains cannot take a name in use, and a text header is limited to 255 characters.
    const qint32 other = otherDomain("Other");
    DomainTexts clash = *domains().texts(other);
    clash.name = "Default";
    EXPECT_FALSE(domains().edit(other, clash));
    EXPECT_EQ(lastMessage(), CDomainAdmin::nameTaken("Default"));
    DomainTexts header = *domains().texts(other);
    header.textHeader = QString(256, u'h');
    EXPECT_FALSE(domains().edit(other, header));
    EXPECT_EQ(lastMessage(), "Please enter no more than 255 characters.");
}

// The default domain is refused at once, without a question. Any other domain is deleted only
// after a Yes, and that removes its home, users, files, groups and site list rows, while leaving
// the default domain's files and the file on disk untouched.
TEST_P(DomainAdmin, DeletionRemovesEveryRecordOfTheDomainAndNoHostFile)
{
    EXPECT_FALSE(domains().remove(defaultDomain));
    EXPECT_EQ(lastMessage(), "Cannot delete the default domain.");
    EXPECT_TRUE(prompter.questions().empty());

    const qint32 doomed = otherDomain("Doomed");
    GroupSheet web{"web", "", CGroupAdmin::newGroupRights()};
    groups().add(doomed, web);
    QTemporaryDir host;
    QFile kept(host.filePath("kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    CDBFile file(db());
    file.addNew();
    file.m_Domain = doomed, file.m_Name = "kept.txt", file.m_Path = host.path();
    file.update();
    const qint32 keptDefault = count("files", "domain=?", {defaultDomain});

    // Queues the answer the scripted prompter gives to the next question it is asked.
    prompter.then(Answer::No);
    EXPECT_FALSE(domains().remove(doomed));
    const auto& warning = prompter.questions().back();
    EXPECT_EQ(warning.text, CDomainAdmin::deleteQuestion());
    EXPECT_EQ(std::tuple(warning.buttons, warning.preselected),
              std::tuple(IPrompter::Buttons::YesNo, Answer::No));
    EXPECT_EQ(count("home", "id=?", {doomed}), 1);

    prompter.then(Answer::Yes);
    EXPECT_TRUE(domains().remove(doomed));
    EXPECT_EQ(count("home", "id=?", {doomed}), 0);
    EXPECT_EQ(count("users", "domain=?", {doomed}), 0);
    EXPECT_EQ(count("files", "domain=?", {doomed}), 0);
    EXPECT_EQ(count("groups", "domain=?", {doomed}), 0);
    EXPECT_EQ(count("`site list`", "`domain id`=?", {doomed}), 0);
    EXPECT_EQ(count("files", "domain=?", {defaultDomain}), keptDefault);
    EXPECT_TRUE(QFile::exists(host.filePath("kept.txt")));
}

WHARFSIDE_ON_EVERY_BACKEND(DomainAdmin);

} // namespace
} // namespace wharfside::testing
