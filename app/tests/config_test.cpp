/*
 * Checks how TConfig passes through the settings store and back. The fixture empties the store
 * before each of its tests; a test then fills it with Save or key by key, loads a TConfig and
 * compares the fields. Spoiling one value at a time shows what stands or falls together: a bad
 * number or a malformed folder resets all four choices, while the extra checks and the recent
 * folders fall back alone. The last test works on the list in memory and needs no store.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariant>
#include <functional>

#include "app_test_main.h"

namespace tarvello::config {
namespace {

using apptest::ClearSettings;
using apptest::OpenSettings;

// Writes one key past TConfig, so a test can store types and texts that Save would not produce.
// The sync puts the value in the store before a later Load looks for it.
void Store(const QString& name, const QVariant& value) {
    const auto settings = OpenSettings();
    settings->setValue(name, value);
    settings->sync();
}

// Every value here differs from the default, so a load that falls back cannot be mistaken for one
// that worked. ExtraChecks and RecentDirs are left out.
void StoreValid() {
    Store(QStringLiteral("Directory"), QStringLiteral("/srv/отчёты"));
    Store(QStringLiteral("SubDirs"), 1);
    Store(QStringLiteral("ProtType"), 1);
    Store(QStringLiteral("ProtFormat"), 1);
}

// Filled before Load with values that all differ from ExpectDefaults: a Load that merely left the
// fields alone would fail the test.
TConfig NonDefault() { return TConfig{QStringLiteral("/old"), true, 1, 1}; }

// Covers the four choices that reset together; ExtraChecks and RecentDirs follow rules of their
// own and are checked where they matter.
void ExpectDefaults(const TConfig& config) {
    EXPECT_EQ(config.Directory, QString());
    EXPECT_FALSE(config.SubDirs);
    EXPECT_EQ(config.ProtType, 0);
    EXPECT_EQ(config.ProtFormat, 0);
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ClearSettings(); }
};

TEST_F(ConfigTest, LoadWithNothingStoredGivesDefaults) {
    TConfig config = NonDefault();
    config.Load();
    ExpectDefaults(config);
}

TEST_F(ConfigTest, SaveStoresTextAndIntegersThatLoadBack) {
    // The comma, the quotes and the Cyrillic letters need escaping or encoding in a text settings
    // file, so they show that the folder survives unchanged.
    const TConfig saved{QStringLiteral("/home/бухгалтер/Отчёты, 2017 \"СЗВ-М\""), true, 1, 1};
    saved.Save();

    const auto settings = OpenSettings();
    EXPECT_EQ(settings->value(QStringLiteral("Directory")).toString(), saved.Directory);
    for (const char* name : {"SubDirs", "ProtType", "ProtFormat"}) {
        SCOPED_TRACE(name);
        // Compared as text, so that a flag stored as "true" instead of the number 1 would fail.
        EXPECT_EQ(settings->value(QLatin1String(name)).toString(), QStringLiteral("1"));
    }

    TConfig loaded;
    loaded.Load();
    EXPECT_EQ(loaded.Directory, saved.Directory);
    EXPECT_TRUE(loaded.SubDirs);
    EXPECT_EQ(loaded.ProtType, 1);
    EXPECT_EQ(loaded.ProtFormat, 1);
}

TEST_F(ConfigTest, SaveOfUncheckedSubDirsStoresZero) {
    TConfig{QString(), false, 0, 0}.Save();
    EXPECT_EQ(OpenSettings()->value(QStringLiteral("SubDirs")).toString(), QStringLiteral("0"));
}

TEST_F(ConfigTest, MissingOrMistypedNumberGivesDefaultsForAllFour) {
    // Each case damages one key of an otherwise valid store. The number 4294967297 is 2^32 + 1:
    // cut to 32 bits it would become 1 and pass for a valid choice, so it must be refused, not
    // truncated.
    const struct {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"no ProtType", [] { OpenSettings()->remove(QStringLiteral("ProtType")); }},
        {"no SubDirs", [] { OpenSettings()->remove(QStringLiteral("SubDirs")); }},
        {"no ProtFormat", [] { OpenSettings()->remove(QStringLiteral("ProtFormat")); }},
        {"ProtType a word", [] { Store(QStringLiteral("ProtType"), QStringLiteral("full")); }},
        {"SubDirs true", [] { Store(QStringLiteral("SubDirs"), QStringLiteral("true")); }},
        {"ProtFormat 1.5", [] { Store(QStringLiteral("ProtFormat"), QStringLiteral("1.5")); }},
        {"ProtType blank before", [] { Store(QStringLiteral("ProtType"), QStringLiteral(" 1")); }},
        {"ProtType empty", [] { Store(QStringLiteral("ProtType"), QString()); }},
        {"ProtFormat beyond 32 bits",
         [] { Store(QStringLiteral("ProtFormat"), QStringLiteral("4294967297")); }},
        {"Directory a list",
         [] {
             // A list of two has no single text to convert to, so it counts as mistyped and resets
             // the numbers too, unlike a folder that is simply missing.
             Store(QStringLiteral("Directory"), QStringList{"/a", "/b"});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: clearing and storing valid values undoes the previous case, so the
        // one spoilt key is the sole reason for the defaults.
        ClearSettings();
        StoreValid();
        c.spoil();
        TConfig config = NonDefault();
        config.Load();
        ExpectDefaults(config);
    }
}

// A missing folder is no error: it reads as empty and the three numbers stand, whereas a missing
// number resets all four.
TEST_F(ConfigTest, MissingDirectoryReadsAsEmptyAndKeepsTheNumbers) {
    StoreValid();
    OpenSettings()->remove(QStringLiteral("Directory"));
    TConfig config;
    config.Load();
    EXPECT_EQ(config.Directory, QString());
    EXPECT_TRUE(config.SubDirs);
    EXPECT_EQ(config.ProtType, 1);
    EXPECT_EQ(config.ProtFormat, 1);
}

TEST_F(ConfigTest, ExtraChecksLoadsBackAndIsOffWhenMissingOrMistyped) {
    TConfig saved{QStringLiteral("/srv"), true, 1, 1};
    saved.ExtraChecks = true;
    saved.Save();
    EXPECT_EQ(OpenSettings()->value(QStringLiteral("ExtraChecks")).toString(), QStringLiteral("1"));
    TConfig loaded;
    loaded.Load();
    EXPECT_TRUE(loaded.ExtraChecks);

    // Settings stored before the choice existed: everything else is kept.
    for (const QVariant& spoilt : {QVariant(), QVariant(QStringLiteral("yes"))}) {
        SCOPED_TRACE(spoilt.toString().toStdString());
        // An invalid QVariant stands for a missing key, so the key is removed instead of stored.
        if (spoilt.isValid()) {
            Store(QStringLiteral("ExtraChecks"), spoilt);
        } else {
            OpenSettings()->remove(QStringLiteral("ExtraChecks"));
        }
        loaded = TConfig();
        // Set on beforehand, so the false expected below has to come from Load and not from a
        // fresh object.
        loaded.ExtraChecks = true;
        loaded.Load();
        EXPECT_FALSE(loaded.ExtraChecks);
        EXPECT_EQ(loaded.Directory, QStringLiteral("/srv"));
        EXPECT_EQ(loaded.ProtFormat, 1);
    }
}

// Load checks that a number is a number, not that it is one of the choices: -1 and 5 come through
// as stored, and 7 counts as true for SubDirs. Code that uses these fields must cope with such
// values.
TEST_F(ConfigTest, NumbersOutsideTheChoicesLoadUnchanged) {
    StoreValid();
    Store(QStringLiteral("SubDirs"), 7);
    Store(QStringLiteral("ProtType"), -1);
    Store(QStringLiteral("ProtFormat"), 5);
    TConfig config;
    config.Load();
    EXPECT_EQ(config.Directory, QStringLiteral("/srv/отчёты"));
    EXPECT_TRUE(config.SubDirs);
    EXPECT_EQ(config.ProtType, -1);
    EXPECT_EQ(config.ProtFormat, 5);
}

TEST_F(ConfigTest, RecentDirsAreKeptBesideTheFourChoices) {
    TConfig saved{QStringLiteral("/srv/отчёты"), true, 1, 1};
    saved.RecentDirs = {QStringLiteral("/srv/отчёты"), QStringLiteral("/home/бухгалтер")};
    saved.Save();
    TConfig loaded;
    loaded.Load();
    EXPECT_EQ(loaded.RecentDirs, saved.RecentDirs);
    EXPECT_EQ(loaded.ProtType, 1);

    // The four fall back to their defaults without the list, and a spoilt list leaves them be.
    OpenSettings()->remove(QStringLiteral("ProtType"));
    // The object still holds the values of the load before, so the defaults show that Load resets
    // the fields, while the list is read again in full.
    loaded.Load();
    ExpectDefaults(loaded);
    EXPECT_EQ(loaded.RecentDirs, saved.RecentDirs);
    StoreValid();
    // A number is no list and gives an empty one, without disturbing the valid choices stored just
    // before.
    Store(QStringLiteral("RecentDirs"), 5);
    loaded.Load();
    EXPECT_TRUE(loaded.RecentDirs.isEmpty());
    EXPECT_EQ(loaded.Directory, QStringLiteral("/srv/отчёты"));
    // A list with a single entry must also come back as a list.
    Store(QStringLiteral("RecentDirs"), QStringList{QStringLiteral("/один")});
    loaded.Load();
    EXPECT_EQ(loaded.RecentDirs, QStringList{QStringLiteral("/один")});
}

TEST(AddRecentDir, PutsTheFolderFirstOnceAndKeepsTheLatestEight) {
    TConfig config;
    // After ten additions the list runs from /10 down to /3, the latest eight. Adding /5 again
    // moves it to the front instead of repeating it, so nothing is pushed out and /3 stays last.
    for (int i = 1; i <= 10; ++i) config.AddRecentDir(QStringLiteral("/%1").arg(i));
    config.AddRecentDir(QStringLiteral("/5"));
    EXPECT_EQ(config.RecentDirs, (QStringList{"/5", "/10", "/9", "/8", "/7", "/6", "/4", "/3"}));
}

}  // namespace
}  // namespace tarvello::config
