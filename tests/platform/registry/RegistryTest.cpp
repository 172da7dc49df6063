// The registry stand-in: keys created along their path, default and named string values, what survives a
// rewrite, and the two ways it fails (a key that cannot be opened, a value that cannot be written).
#include "Registry.h"
#include "RegistryTestSupport.h"

#include <filesystem>

using namespace platform;
using namespace testsupport;

namespace {

// Drives TRegistry against a store file in a private data home and judges the outcome by loading
// that file again, so what counts is what reached the disk and not what the object remembers. The
// base fixture redirects the XDG variables before a test and restores them after it, and supplies
// the store's path and the loader. The tests open a key, write through it and compare parsed keys
// or raw bytes; the later ones put obstacles in the way or inject a write fault. Failure shows as
// false from OpenKey and as ERegistryException from WriteString.
class RegistryTest : public TXdgHomeTest {
protected:
    void TearDown() override {
        // The fault setting is made on the class and not on an object, so one left behind would
        // reach the next test in this process. TearDown also runs after a fatal assertion, which a
        // reset at the end of a test body would not.
        TRegistry::FailWritesAfterForTesting(-1);
        TXdgHomeTest::TearDown();
    }

    // The current user's root, so that no test here publishes desktop files by the way.
    static void Write(const QString& Key, const QString& Name, const QString& Value, HKEY Root = HKEY_CURRENT_USER) {
        TRegistry Reg;
        Reg.SetRootKey(Root);
        // A fatal assertion leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(Reg.OpenKey(Key, true));
        Reg.WriteString(Name, Value);
    }

    QStringList KeyPaths() const {
        QStringList Paths;
        // Held in a variable so that the store lives as long as the loop, whether or not Keys()
        // hands out a reference into it. The paths keep the store's own order, so comparing them
        // checks order as well as presence.
        const auto Store = LoadStore();
        for (const auto& K : Store.Keys())
            Paths << K.Path;
        return Paths;
    }
};

TEST_F(RegistryTest, OpenKeyCreatesEveryMissingKeyOnThePath) {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
    EXPECT_TRUE(Reg.OpenKey("\\.tex\\shell\\open\\command", true));
    // The path is told without the root's name and without the leading backslash.
    EXPECT_EQ(Reg.CurrentPath(), ".tex\\shell\\open\\command");
    EXPECT_EQ(KeyPaths(),
              QStringList({"HKEY_CLASSES_ROOT\\.tex", "HKEY_CLASSES_ROOT\\.tex\\shell",
                           "HKEY_CLASSES_ROOT\\.tex\\shell\\open", "HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command"}));
    // Creating a key gives it no values, not even an empty default one.
    const auto Store = LoadStore();
    for (const auto& K : Store.Keys())
        EXPECT_TRUE(K.Values.empty()) << K.Path.toStdString();
}

TEST_F(RegistryTest, OpenKeyWithoutCreationFindsOnlyExistingKeys) {
    TRegistry Reg;
    EXPECT_FALSE(Reg.OpenKey("\\Software\\Quarnel", false));
    EXPECT_FALSE(std::filesystem::exists(RegistryFile())) << "looking must not create the store";
    EXPECT_EQ(Reg.CurrentPath(), "");

    ASSERT_TRUE(Reg.OpenKey("\\Software\\Quarnel", true));
    Reg.CloseKey();
    // Taken once the key exists, to show that the two opens below leave the file byte for byte
    // alone.
    const TBytes Before = ReadFile(RegistryFile());
    // Letter case does not matter for key names, and an existing key is opened, not created again.
    EXPECT_TRUE(Reg.OpenKey("\\SOFTWARE\\quarnel", false));
    // Creation is allowed here, so a case-sensitive match would add a second key and change the
    // bytes.
    EXPECT_TRUE(Reg.OpenKey("\\software", true));
    EXPECT_EQ(ReadFile(RegistryFile()), Before);
    // The parent exists and only the last part is missing; a partial match does not count.
    EXPECT_FALSE(Reg.OpenKey("\\Software\\Other", false));
}

// Without a leading backslash a path starts at the open key, as long as one is open.
TEST_F(RegistryTest, RelativePathsStartAtTheOpenKey) {
    struct TStep {
        const char* Key;
        const char* Expected;
    };
    // The steps share one TRegistry and build on each other, so their order matters: "b\c" gives
    // "a\b\c" only because "a" was opened just before it. The last step starts from the open root
    // and therefore gives plain "e".
    const TStep Steps[] = {
        {"a", "a"},          // nothing open yet: from the root
        {"b\\c", "a\\b\\c"}, // below the open key
        {"\\d", "d"},        // from the root again
        {"", "d"},           // the open key itself
        {"\\", ""},          // the root itself
        {"e", "e"},
    };
    TRegistry Reg;
    for (const auto& Step : Steps) {
        ASSERT_TRUE(Reg.OpenKey(Step.Key, true)) << Step.Key;
        EXPECT_EQ(Reg.CurrentPath(), Step.Expected) << Step.Key;
    }
    // An empty part in the middle, a trailing backslash and a line break inside a name are refused
    // even though creation is allowed.
    for (const char* Bad : {"\\a\\\\b", "a\\", "\\x\ny"}) {
        EXPECT_FALSE(Reg.OpenKey(Bad, true)) << Bad;
    }
}

// Every character a value or name may hold comes back as it went in, whatever the file's own syntax uses.
TEST_F(RegistryTest, ValuesComeBackExactly) {
    const QString Values[] = {
        "",
        "plain",
        "\"C:\\Program Files\\Quarnel\\quarnel.exe\" convert \"%1\"",
        "ends in a backslash \\",
        "\\\\two\\\\",
        "line\nbreak\r\nand a tab\t",
        "[not a key]",
        "@=\"not a value\"",
        "; not a comment",
        "  blanks around  ",
        QString::fromUtf8("ünïcödé ✓ 雪"),
    };
    int N = 0;
    for (const QString& Value : Values) {
        Write("\\Values", "", Value);
        // The default value is overwritten in each round while the named ones pile up: after the
        // third round the key holds the default and names 0 to 2. The name itself carries a quote,
        // an equals sign and a backslash, so names are tested as hard as values.
        Write("\\Values", QString("Name %1 \"=\\").arg(N++), Value);
        const auto Store = LoadStore();
        const auto* Key = Store.FindKey("HKEY_CURRENT_USER\\Values");
        ASSERT_NE(Key, nullptr);
        const auto* Default = Key->FindValue("");
        ASSERT_NE(Default, nullptr);
        EXPECT_EQ(Default->Data, Value);
        // N has already moved on, hence N - 1. The lower-case "name" also shows that value names
        // are found whatever their letter case.
        const auto* Named = Key->FindValue(QString("name %1 \"=\\").arg(N - 1));
        ASSERT_NE(Named, nullptr);
        EXPECT_EQ(Named->Data, Value);
    }
    // Brackets and quotes are tried inside key names too. A backslash is left out because it
    // separates the parts of a path.
    for (const QString& Key : QStringList{"key with blanks", "a]b", "[x]", QString::fromUtf8("ключ"), "\"quoted\""}) {
        Write("\\" + Key, "", Key);
        const auto Store = LoadStore();
        const auto* Found = Store.FindKey("HKEY_CURRENT_USER\\" + Key);
        ASSERT_NE(Found, nullptr) << Key.toStdString();
        EXPECT_EQ(Found->FindValue("")->Data, Key);
    }
}

TEST_F(RegistryTest, RewritingAValueKeepsEverythingElse) {
    // Seeded through the store class, so the spelling and the neighbours are known before
    // TRegistry touches the file.
    TRegistryStore Seed;
    auto& Command = Seed.AddKey("HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command");
    Command.SetValue("", "old");
    Command.SetValue("Extra", "kept");
    Seed.AddKey("HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command\\below").SetValue("", "kept too");
    Seed.AddKey("HKEY_CURRENT_USER\\Software\\Other").SetValue("Setting", "1");
    ASSERT_TRUE(Seed.Save(Q(RegistryFile())));

    Write("\\.TEX\\Shell\\Open\\Command", "", "new", HKEY_CURRENT_USER); // another root: a key of its own
    {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(Reg.OpenKey("\\.TEX\\Shell\\Open\\Command", true));
        Reg.WriteString("", "new");
    }
    // Taken after both writes; the end of the test compares against these bytes.
    const TBytes Once = ReadFile(RegistryFile());
    const auto Store = LoadStore();
    const auto* Key = Store.FindKey("HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command");
    ASSERT_NE(Key, nullptr);
    EXPECT_EQ(Key->Path, "HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command") << "the first spelling stays";
    EXPECT_EQ(Key->FindValue("")->Data, "new");
    EXPECT_EQ(Key->FindValue("EXTRA")->Data, "kept");
    // The default and "Extra": the rewrite replaced the old default and did not add a second one.
    EXPECT_EQ(Key->Values.size(), 2u);
    EXPECT_EQ(Store.FindKey("HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command\\below")->FindValue("")->Data, "kept too");
    EXPECT_EQ(Store.FindKey("HKEY_CURRENT_USER\\Software\\Other")->FindValue("Setting")->Data, "1");
    EXPECT_NE(Store.FindKey("HKEY_CURRENT_USER\\.TEX\\Shell\\Open\\Command"), nullptr);

    {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(Reg.OpenKey("\\.tex\\shell\\open\\command", true));
        Reg.WriteString("", "new");
    }
    EXPECT_EQ(ReadFile(RegistryFile()), Once) << "writing the same again gives the same file";
}

// Something in the way of the store: the key cannot be opened, and what is in the way stays as it was.
TEST_F(RegistryTest, AKeyThatCannotBeCreatedGivesFalse) {
    // Make puts the obstacle in place, and Path names the item whose state is compared before and
    // after. An empty Path means the data folder itself.
    struct TObstacle {
        const char* What;
        std::function<void(const TXdgHomeTest&)> Make;
        std::string Path; // relative to the data home
    };
    // Declared before the table because one row captures it by reference and reads it only when
    // the loop calls Make.
    const TBytes Garbage = {'\x7f', 'E', 'L', 'F', '\n', '[', 0, 1, 2};
    const std::vector<TObstacle> Obstacles = {
        {"a file where the program's folder should be",
         [](const TXdgHomeTest& T) {
             std::filesystem::create_directories(T.DataHome());
             WriteFile(T.Data("quarnel"), {'x'});
         },
         "quarnel"},
        {"a file where the data folder should be",
         [](const TXdgHomeTest& T) { WriteFile(T.Scratch.Path("data"), {'y'}); }, ""},
        {"a folder where the store should be",
         [](const TXdgHomeTest& T) { std::filesystem::create_directories(T.RegistryFile()); }, "quarnel/registry.ini"},
        {"a store that is not in the store's layout",
         [&Garbage](const TXdgHomeTest& T) {
             std::filesystem::create_directories(T.Data("quarnel"));
             WriteFile(T.RegistryFile(), Garbage);
         },
         "quarnel/registry.ini"},
        {"a store with a value outside any key",
         [](const TXdgHomeTest& T) {
             std::filesystem::create_directories(T.Data("quarnel"));
             // The value line stands before the first key header, so it belongs to no key.
             const std::string Text = "@=\"orphan\"\n[HKEY_CLASSES_ROOT\\.tex]\n";
             WriteFile(T.RegistryFile(), TBytes(Text.begin(), Text.end()));
         },
         "quarnel/registry.ini"},
    };
    for (const auto& Obstacle : Obstacles) {
        SCOPED_TRACE(Obstacle.What);
        // Clears the obstacle of the round before, be it a file or a whole folder.
        std::filesystem::remove_all(Scratch.Path("data"));
        Obstacle.Make(*this);
        // Data("") would end in a slash, which cannot name the plain file that the second obstacle
        // puts there.
        const std::string Path = Obstacle.Path.empty() ? Scratch.Path("data") : Data(Obstacle.Path);
        // A folder has no bytes to read, so for it only the fact that it is still a folder is
        // compared.
        const bool WasFolder = std::filesystem::is_directory(Path);
        const TBytes Before = WasFolder ? TBytes() : ReadFile(Path);

        TRegistry Reg;
        Reg.SetRootKey(HKEY_CLASSES_ROOT);
        EXPECT_FALSE(Reg.OpenKey("\\.tex\\shell\\open\\command", true));
        // The last store does list this key, yet the open gives false: the file is refused as a
        // whole, not read up to the bad line.
        EXPECT_FALSE(Reg.OpenKey("\\.tex", false));
        EXPECT_EQ(std::filesystem::is_directory(Path), WasFolder);
        if (!WasFolder) {
            EXPECT_EQ(ReadFile(Path), Before);
        }
        // Nothing is open, so a write has nowhere to go.
        EXPECT_THROW(Reg.WriteString("", "x"), ERegistryException);
    }
}

TEST_F(RegistryTest, AFailedWriteRaisesTheErrorWithTheValueName) {
    // Only ERegistryException is turned into text; another exception type would escape and fail
    // the test.
    const auto Message = [](const std::function<void()>& Action) -> std::string {
        try {
            Action();
        } catch (const ERegistryException& E) {
            return E.what();
        }
        return "(nothing raised)";
    };
    TRegistry Reg;
    EXPECT_EQ(Message([&] { Reg.WriteString("", "x"); }), "Failed to set data for ''") << "no key open";
    EXPECT_EQ(Message([&] { Reg.WriteString("Name", "x"); }), "Failed to set data for 'Name'");

    // The store's folder turns into a file after the key was opened.
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Quarnel", true));
    // The key stays open while its folder is swapped, so the error has to come from the write
    // itself.
    std::filesystem::remove_all(Data("quarnel"));
    WriteFile(Data("quarnel"), {'x'});
    EXPECT_EQ(Message([&] { Reg.WriteString("", "x"); }), "Failed to set data for ''");
    EXPECT_EQ(ReadFile(Data("quarnel")), TBytes({'x'}));

    // The store itself turns into a folder.
    std::filesystem::remove(Data("quarnel"));
    // Opens afresh now that the file in the way is gone, so that the next failure has a cause of
    // its own.
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Quarnel", true));
    std::filesystem::remove(RegistryFile());
    std::filesystem::create_directories(RegistryFile());
    EXPECT_EQ(Message([&] { Reg.WriteString("Value", "x"); }), "Failed to set data for 'Value'");
}

TEST_F(RegistryTest, InjectedWriteFaultFailsOnlyTheLaterWrites) {
    // Lets one value write through and fails those after it. Creating the key does not use up the
    // allowance, since "First" still succeeds.
    TRegistry::FailWritesAfterForTesting(1);
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Quarnel", true));
    Reg.WriteString("First", "1");
    EXPECT_THROW(Reg.WriteString("Second", "2"), ERegistryException);
    EXPECT_TRUE(Reg.OpenKey("\\Software\\Quarnel\\Below", true)) << "keys are still created";
    TRegistry::FailWritesAfterForTesting(-1);
    // Lands in "Below", because the open above moved the current key there.
    Reg.WriteString("Third", "3");

    const auto Store = LoadStore();
    const auto* Key = Store.FindKey("HKEY_CURRENT_USER\\Software\\Quarnel");
    ASSERT_NE(Key, nullptr);
    EXPECT_EQ(Key->FindValue("First")->Data, "1");
    // The later successful write did not carry the failed value along to the disk.
    EXPECT_EQ(Key->FindValue("Second"), nullptr);
    EXPECT_EQ(Store.FindKey("HKEY_CURRENT_USER\\Software\\Quarnel\\Below")->FindValue("Third")->Data, "3");
}

} // namespace
