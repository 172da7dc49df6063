// The desktop's side of the classes root: after the shell verbs are written, the file managers' own files
// start the program with exactly the arguments it reads, whatever the program's path or the file's name
// holds; the desktop tells LaTeX from textures; and nothing else of the user's is touched.
#include "DesktopShell.h"
#include "Registry.h"
#include "RegistryTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <map>

using namespace platform;
using namespace testsupport;

namespace {

const char* const TexType = "image/x-quarnel-texture";

// The five values as the main window writes them, for a program at Program.
void RegisterProgram(const QString& Program) {
    const QString Quoted = '"' + Program + '"';
    const std::pair<const char*, QString> Keys[] = {
        {"\\.tex\\shell\\open\\command", Quoted + " \"%1\""},
        {"\\.tex\\shell\\Convert", "Convert To TGA"},
        {"\\.tex\\shell\\Convert\\command", Quoted + " convert \"%1\""},
        {"\\.tga\\shell\\Convert", "Convert To TEX"},
        {"\\.tga\\shell\\Convert\\command", Quoted + " convert \"%1\""},
    };
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
    for (const auto& [Key, Value] : Keys) {
        ASSERT_TRUE(Reg.OpenKey(Key, true));
        Reg.WriteString("", Value);
        Reg.CloseKey();
    }
}

bool HaveTool(const char* Tool) {
    return !QStandardPaths::findExecutable(Tool).isEmpty();
}

// The Exec value of the group Group of a desktop file.
QString ExecOf(const std::string& DesktopFile, const QString& Group) {
    QFile File(Q(DesktopFile));
    if (!File.open(QIODevice::ReadOnly))
        return {};
    QString Current;
    for (const QByteArray& Raw : File.readAll().split('\n')) {
        const QString Line = QString::fromUtf8(Raw);
        if (Line.startsWith('['))
            Current = Line.mid(1, Line.size() - 2);
        else if (Current == Group && Line.startsWith("Exec="))
            return Line.mid(5);
    }
    return {};
}

class DesktopShellTest : public TXdgHomeTest {
protected:
    // Starts the entry's Exec as the desktop does, with one file; gives what the fake program received.
    std::optional<QStringList> Launch(const std::string& DesktopFile, const std::string& File) {
        const auto Result = RunChild("gio", {"launch", Q(DesktopFile), Q(File)});
        const TBytes Entry = ReadFile(DesktopFile);
        EXPECT_EQ(Result.ExitCode, 0) << Result.Output.toStdString() << std::string(Entry.begin(), Entry.end());
        if (Result.ExitCode != 0)
            return std::nullopt;
        return WaitForRecord(Record());
    }
    // The same for an action of a service menu: its Exec in an entry of its own.
    std::optional<QStringList> LaunchAction(const std::string& ServiceMenu, const std::string& File) {
        const QString Exec = ExecOf(ServiceMenu, "Desktop Action quarnel");
        EXPECT_FALSE(Exec.isEmpty());
        const std::string Entry = Scratch.Path("action.desktop");
        const QByteArray Text = ("[Desktop Entry]\nType=Application\nName=Action\nExec=" + Exec + "\n").toUtf8();
        WriteFile(Entry, TBytes(Text.begin(), Text.end()));
        return Launch(Entry, File);
    }
    std::optional<QStringList> RunScript(const std::string& Script, const QStringList& Arguments, const QString& Folder,
                                         const QString& SelectedPaths = QString()) {
        auto Environment = ChildEnvironment();
        if (!SelectedPaths.isNull())
            Environment.insert("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", SelectedPaths);
        const auto Result = RunChild(Q(Script), Arguments, Environment, Folder);
        EXPECT_EQ(Result.ExitCode, 0) << Result.Output.toStdString();
        if (!std::filesystem::exists(Record()))
            return std::nullopt;
        return WaitForRecord(Record());
    }
    std::string Record() const { return Scratch.Path("argv"); }

    // Every regular file under the data home with its bytes, except the databases the tools generate.
    std::map<std::string, TBytes> OurFiles() const {
        std::map<std::string, TBytes> Files;
        QDirIterator It(Q(DataHome()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QString Path = It.next();
            const QString Relative = QDir(Q(DataHome())).relativeFilePath(Path);
            if ((Relative.startsWith("mime/") && !Relative.startsWith("mime/packages/")) ||
                Relative == "applications/mimeinfo.cache")
                continue;
            Files[Relative.toStdString()] = ReadFile(Path.toStdString());
        }
        return Files;
    }
};

TEST(SplitShellCommand, GivesTheWordsOfAClassesRootCommand) {
    struct TCase {
        QString Command;
        QStringList Words;
    };
    const TCase Cases[] = {
        {R"("/opt/quarnel/quarnel" "%1")", {"/opt/quarnel/quarnel", "%1"}},
        {R"("/opt/quarnel/quarnel" convert "%1")", {"/opt/quarnel/quarnel", "convert", "%1"}},
        {R"("/my programs/quarnel" convert "%1")", {"/my programs/quarnel", "convert", "%1"}},
        // Quotes inside the program's path: the program runs to the last quote before a blank.
        {R"("/a"b/quarnel" "%1")", {"/a\"b/quarnel", "%1"}},
        {R"("/x" y/quarnel" convert "%1")", {"/x\" y/quarnel", "convert", "%1"}},
        {R"("/ends in a quote"" "%1")", {"/ends in a quote\"", "%1"}},
        {R"("/only the program")", {"/only the program"}},
        {R"("/never closed)", {"/never closed"}},
        {R"(plain  words	 "a b"c "")", {"plain", "words", "a bc", ""}},
        {"", {}},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(SplitShellCommand(Case.Command), Case.Words) << Case.Command.toStdString();
}

TEST(DesktopExecValue, QuotesByTheEntryRulesThenEscapesTheString) {
    struct TCase {
        QStringList Words;
        QString Exec;
    };
    const TCase Cases[] = {
        {{"/usr/bin/quarnel", "%1"}, "/usr/bin/quarnel %f"},
        {{"/usr/bin/quarnel", "convert", "%1"}, "/usr/bin/quarnel convert %f"},
        {{"/my apps/quarnel", "%1"}, R"("/my apps/quarnel" %f)"},
        // A backslash is quoted as \\ and then escaped once more as a string: four in the file.
        {{R"(/a\b)", "%1"}, R"("/a\\\\b" %f)"},
        {{R"(/a"b$c`d)", "%1"}, R"("/a\\"b\\$c\\`d" %f)"},
        // GLib looks for the program before it expands %%: such a program goes through env.
        {{"/100%/q", "%1"}, "env /100%%/q %f"},
        {{"/q", "100%"}, "/q 100%%"},
        {{"/it's", "%1"}, R"("/it's" %f)"},
        {{"/tab\tline\n", "%1"}, R"("/tab\tline\n" %f)"},
        {{"/x", ""}, R"(/x "")"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(DesktopExecValue(Case.Words, "%f"), Case.Exec) << Case.Words.join('|').toStdString();
}

// Program folders and file folders with every character the two quoting rules treat specially. For each,
// the open command gives the program the file alone and the Convert commands give it convert and the file,
// as GLib's launcher and the shell run them.
class DesktopCommandTest : public DesktopShellTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DesktopCommandTest, StartsTheProgramWithExactlyTheExpectedArguments) {
    if (!HaveTool("gio"))
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    const std::string Folder = Scratch.Path(GetParam());
    std::filesystem::create_directories(Folder);
    const std::string Program = Folder + "/quarnel " + GetParam();
    WriteFakeProgram(Program, Record());
    RegisterProgram(Q(Program));

    const std::string Files = Scratch.Path(std::string("files \"q\" $HOME 'x' \\ `y` %f ") + GetParam());
    std::filesystem::create_directories(Files);
    const std::string Tex = Files + "/it's a $texture.tex";
    const std::string Tga = Files + "/an \"image\" \\.TGA";

    EXPECT_EQ(Launch(Data("applications/quarnel.desktop"), Tex), QStringList({Q(Tex)}));
    EXPECT_EQ(LaunchAction(Data("kio/servicemenus/quarnel-convert-tex.desktop"), Tex),
              QStringList({"convert", Q(Tex)}));
    EXPECT_EQ(LaunchAction(Data("kio/servicemenus/quarnel-convert-tga.desktop"), Tga),
              QStringList({"convert", Q(Tga)}));

    const std::string ToTga = Data("nautilus/scripts/Convert To TGA");
    const std::string ToTex = Data("nautilus/scripts/Convert To TEX");
    // Names as arguments, relative to the folder the script runs in, or one a line in the variable.
    EXPECT_EQ(RunScript(ToTga, {Q(Tex)}, "/"), QStringList({"convert", Q(Tex)}));
    EXPECT_EQ(RunScript(ToTga, {"it's a $texture.tex"}, Q(Files)), QStringList({"convert", Q(Tex)}));
    EXPECT_EQ(RunScript(ToTex, {}, "/", Q(Tga) + "\n"), QStringList({"convert", Q(Tga)}));
    // Each script keeps to its own extension, as the verb does.
    EXPECT_EQ(RunScript(ToTex, {Q(Tex)}, "/"), std::nullopt);
    EXPECT_EQ(RunScript(ToTga, {}, "/", Q(Tga) + "\n"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(ProgramFolders, DesktopCommandTest,
                         ::testing::Values("plain", "with blanks", "a \"quoted\" name", "it's", "$HOME and ${x}",
                                           "back\\slash\\\\", "tick`s`", "100% %f %%1", "semi;amp&pipe|<>",
                                           "#hash ~tilde *star ?", "(brackets) [and] {more}",
                                           "all \" ' $ \\ ` % ; & # ~ *"));

TEST_F(DesktopShellTest, DesktopEntryPassesTheValidator) {
    if (!HaveTool("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    for (const char* Folder : {"plain", "odd \"name\" with $ and \\ and 'quotes' 100%"}) {
        RegisterProgram(Q(Scratch.Path(Folder) + "/quarnel"));
        const auto Result = RunChild("desktop-file-validate", {Q(Data("applications/quarnel.desktop"))});
        EXPECT_EQ(Result.ExitCode, 0) << Folder << ": " << Result.Output.toStdString();
        EXPECT_EQ(Result.Output.trimmed(), "") << Folder;
    }
    const TBytes Bytes = ReadFile(Data("applications/quarnel.desktop"));
    const QString Entry = QString::fromUtf8(std::string(Bytes.begin(), Bytes.end()));
    EXPECT_TRUE(Entry.contains(QString("\nMimeType=") + TexType + ";\n")) << Entry.toStdString();
}

// The open verb makes the program the handler of the texture type.
TEST_F(DesktopShellTest, TheProgramBecomesTheDefaultForTextures) {
    if (!HaveTool("gio"))
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    const std::string Program = Scratch.Path("quarnel");
    WriteFakeProgram(Program, Record());
    RegisterProgram(Q(Program));
    // The first line names the default application; its quotes depend on the locale.
    const auto Result = RunChild("gio", {"mime", TexType});
    const QByteArray First = Result.Output.split('\n').front();
    EXPECT_TRUE(First.startsWith("Default application for ") && First.endsWith(": quarnel.desktop"))
        << Result.Output.toStdString();
}

TEST_F(DesktopShellTest, FileManagerCommandsAreExecutable) {
    RegisterProgram("/opt/quarnel/quarnel");
    for (const char* Name :
         {"kio/servicemenus/quarnel-convert-tex.desktop", "kio/servicemenus/quarnel-convert-tga.desktop",
          "nautilus/scripts/Convert To TGA", "nautilus/scripts/Convert To TEX"}) {
        const QFileInfo Info(Q(Data(Name)));
        EXPECT_TRUE(Info.isFile()) << Name;
        EXPECT_TRUE(Info.isExecutable()) << Name;
    }
    const TBytes Menu = ReadFile(Data("kio/servicemenus/quarnel-convert-tga.desktop"));
    const std::string Text(Menu.begin(), Menu.end());
    EXPECT_NE(Text.find("\nMimeType=image/x-tga;\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("\nName=Convert To TEX\n"), std::string::npos) << Text;
}

TBytes Text(const std::string& S) {
    return TBytes(S.begin(), S.end());
}

// A colour-mapped TGA whose map starts at 256, which puts a texture's format code 1 where the texture
// header holds it.
TBytes TgaWithAFormatCode() {
    TTgaFields Fields = TgaPaletteFields(4, 4);
    Fields.ColorMapStart = 0x100;
    return MakeTga(Fields, TBytes(256 * 3 + 16, 7));
}

struct TTypedFile {
    const char* Name;
    TBytes Bytes;
    // The type every reader must give it after registration; null where only "as before" is asked, the
    // system's own answer differing between readers or versions of its database.
    const char* Type;
};

// The files the registration must keep as they were: textures and LaTeX files under .tex in both letter
// cases, and files of other names with a texture's bytes, a TGA's, or text that reads as MATLAB.
std::vector<TTypedFile> FilesOfEveryKind() {
    // The textures keep the type of every .tex, LaTeX's: no rule could give them their own without
    // taking some of the files below (README, "What it does not do").
    const char* const Texture = "text/x-tex";
    return {
        {"palette.tex", MakeTex(8, 8, 1, 1, 0, 0, 1), Texture},
        {"palette alpha.tex", MakeTex(16, 4, 14, 3, 0x1234, 0xdeadbeef, 2), Texture},
        {"rgb.tex", MakeTex(4, 4, 17, 0, 0, 0, 1), Texture},
        {"rgba.tex", MakeTex(2, 2, 18, 0, 0, 0, 1), Texture},
        {"UPPER.TEX", MakeTex(4, 4, 18, 0, 0, 0, 1), Texture},
        // Width 37 and 256: the header starts with "%", or reads as a TGA's.
        {"percent.tex", MakeTex(0x25, 1, 17, 0, 0, 0, 1), Texture},
        {"tga like.tex", MakeTex(256, 1, 17, 0, 0, 0, 1), Texture},
        {"all zero.tex", TBytes(64, 0), Texture},
        {"empty.tex", {}, nullptr},

        {"article.tex", Text("\\documentclass{article}\n\\begin{document}\nHello\n\\end{document}\n"), "text/x-tex"},
        {"comment.tex", Text("% a comment first\n\\input{other}\n"), "text/x-tex"},
        {"engine.tex", Text("%!TEX program = xelatex\n\\documentclass{article}\n"), "text/x-tex"},
        {"input.tex", Text("\\input{preamble}\nText\n"), "text/x-tex"},
        {"begin.tex", Text("\\begin{abstract}\nShort.\n\\end{abstract}\n"), "text/x-tex"},
        {"plain words.tex", Text("just some words\n"), "text/x-tex"},
        {"ARTICLE.TEX", Text("\\documentclass{book}\n"), "text/x-tex"},
        {"COMMENT.TEX", Text("%% upper case\n"), "text/x-tex"},
        {"INPUT.TEX", Text("\\input{x}\n"), "text/x-tex"},
        {"BEGIN.TEX", Text("\\begin{x}\n"), "text/x-tex"},
        {"WORDS.TEX", Text("Plain words in capitals\n"), "text/x-tex"},

        {"blob", MakeTex(8, 8, 1, 0, 0, 0, 1), "application/octet-stream"},
        {"notes", MakeTex(4, 4, 17, 0, 0, 0, 1), "application/octet-stream"},
        {"data.xyz", MakeTex(2, 2, 18, 0, 0, 0, 1), "application/octet-stream"},
        {"texture_noext", MakeTex(16, 4, 14, 0, 0, 0, 1), "application/octet-stream"},
        {"record.dat", TgaWithAFormatCode(), "image/x-tga"},
        {"image.tga", MakeTgaTrueColor(2, 2, false), "image/x-tga"},
        {"texture.tex.bak", MakeTex(4, 4, 17, 0, 0, 0, 1), nullptr},
        {"texture.m", MakeTex(4, 4, 17, 0, 0, 0, 1), nullptr},
        {"note", Text("% a percent note\n"), nullptr},
        {"script.m", Text("% matlab\nx = 1;\n"), nullptr},
        {"latex without a name", Text("\\documentclass{article}\n"), nullptr},
    };
}

// The old rules, as an earlier registration wrote them: a texture glob below LaTeX's, the format code as
// magic, and LaTeX's type restated with its magic.
const char* const EarlierPackage = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="image/x-quarnel-texture">
    <comment>TEX texture</comment>
    <glob pattern="*.tex" weight="20"/>
    <magic priority="40">
      <match type="little16" offset="4" value="1"/>
      <match type="little16" offset="4" value="14"/>
      <match type="little16" offset="4" value="17"/>
      <match type="little16" offset="4" value="18"/>
    </magic>
  </mime-type>
  <mime-type type="text/x-tex">
    <comment>TeX document</comment>
    <sub-class-of type="text/plain"/>
    <glob pattern="*.tex"/>
    <magic priority="10">
      <match type="string" value="%" offset="0"/>
    </magic>
    <magic>
      <match type="string" value="documentclass" offset="1"/>
    </magic>
  </mime-type>
</mime-info>
)";

// What each of the desktop's readers gives Paths, reader by reader. Qt's database reads the user's data
// home once per process, so it is asked in a fresh one; xdg-mime is asked as in a GNOME session.
std::map<std::string, QStringList> Classify(const QStringList& Paths) {
    std::map<std::string, QStringList> Types;
    const auto Own = RunChild(QCoreApplication::applicationFilePath(), QStringList({"--classify"}) + Paths);
    EXPECT_EQ(Own.ExitCode, 0) << Own.Output.toStdString();
    Types["Qt"] = QString::fromUtf8(Own.Output).split('\n', Qt::SkipEmptyParts);
    auto Gnome = ChildEnvironment();
    Gnome.insert("XDG_CURRENT_DESKTOP", "GNOME");
    for (const QString& Path : Paths) {
        if (HaveTool("gio")) {
            const QByteArray Info = RunChild("gio", {"info", "-a", "standard::content-type", Path}).Output;
            const qsizetype At = Info.indexOf("standard::content-type: ");
            Types["gio"] << (At < 0 ? QString() : QString::fromUtf8(Info.mid(At + 24)).section('\n', 0, 0));
        }
        if (HaveTool("xdg-mime"))
            Types["xdg-mime"]
                << QString::fromUtf8(RunChild("xdg-mime", {"query", "filetype", Path}, Gnome).Output).trimmed();
    }
    for (const auto& [Reader, Found] : Types)
        EXPECT_EQ(Found.size(), Paths.size()) << Reader;
    return Types;
}

// Registering gives no file a type it did not have: not a LaTeX file, whatever it starts with, and not a
// file of another name, whatever its bytes.
TEST_F(DesktopShellTest, EveryFileKeepsItsTypeAfterRegistration) {
    if (!HaveTool("update-mime-database"))
        GTEST_SKIP() << "update-mime-database (shared-mime-info) is not installed";
    const auto Files = FilesOfEveryKind();
    QStringList Paths;
    for (const auto& F : Files) {
        WriteFile(Scratch.Path(F.Name), F.Bytes);
        Paths << Q(Scratch.Path(F.Name));
    }
    const auto Before = Classify(Paths);
    RegisterProgram("/opt/quarnel/quarnel");
    ASSERT_TRUE(std::filesystem::exists(Data("mime/mime.cache"))) << "the user's database was not built";
    const auto After = Classify(Paths);

    for (const auto& [Reader, Types] : After) {
        if (Types.size() != Paths.size() || Before.at(Reader).size() != Paths.size())
            continue;
        for (qsizetype I = 0; I < Paths.size(); ++I) {
            const auto& F = Files[static_cast<size_t>(I)];
            EXPECT_EQ(Types[I], Before.at(Reader)[I]) << Reader << ": " << F.Name;
            if (F.Type) {
                EXPECT_EQ(Types[I], QString::fromLatin1(F.Type)) << Reader << ": " << F.Name;
            }
        }
    }
}

TEST_F(DesktopShellTest, RegisteringAgainTakesBackTheRulesOfAnEarlierRegistration) {
    if (!HaveTool("update-mime-database"))
        GTEST_SKIP() << "update-mime-database (shared-mime-info) is not installed";
    const QStringList Paths = {Q(Scratch.Path("blob")), Q(Scratch.Path("note")), Q(Scratch.Path("record.dat"))};
    WriteFile(Scratch.Path("blob"), MakeTex(8, 8, 1, 0, 0, 0, 1));
    WriteFile(Scratch.Path("note"), Text("% a percent note\n"));
    WriteFile(Scratch.Path("record.dat"), TgaWithAFormatCode());
    const auto Clean = Classify(Paths);

    std::filesystem::create_directories(Data("mime/packages"));
    WriteFile(Data("mime/packages/quarnel.xml"), Text(EarlierPackage));
    ASSERT_EQ(RunChild("update-mime-database", {Q(Data("mime"))}).ExitCode, 0);
    ASSERT_EQ(Classify(Paths).at("Qt").value(0), TexType) << "the earlier rules must show on the blob";

    RegisterProgram("/opt/quarnel/quarnel");
    EXPECT_EQ(Classify(Paths), Clean);
}

TEST_F(DesktopShellTest, SecondRegistrationRewritesTheSameFilesAndLeavesTheUsersAlone) {
    // The user's own files beside ours, one of them under a name a script of ours would take.
    const std::map<std::string, TBytes> Users = {
        {"applications/editor.desktop", Text("[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %f\n"
                                             "MimeType=text/x-tex;\n")},
        {"mime/packages/other.xml",
         Text("<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
              "<mime-type type=\"application/x-users-own\"><comment>Own</comment><glob pattern=\"*.own\"/>"
              "</mime-type></mime-info>\n")},
        {"nautilus/scripts/Convert To TGA", Text("#!/bin/sh\necho the user's own\n")},
        {"kio/servicemenus/other.desktop", Text("[Desktop Entry]\nType=Service\n")},
    };
    for (const auto& [Name, Bytes] : Users) {
        std::filesystem::create_directories(std::filesystem::path(Data(Name)).parent_path());
        WriteFile(Data(Name), Bytes);
    }

    RegisterProgram("/opt/quarnel/quarnel");
    const auto First = OurFiles();
    RegisterProgram("/opt/quarnel/quarnel");
    EXPECT_EQ(OurFiles(), First);

    for (const auto& [Name, Bytes] : Users)
        EXPECT_EQ(First.at(Name), Bytes) << Name;
    std::vector<std::string> Ours;
    for (const auto& [Name, Bytes] : First)
        if (!Users.count(Name))
            Ours.push_back(Name);
    EXPECT_EQ(Ours,
              std::vector<std::string>({"applications/quarnel.desktop", "kio/servicemenus/quarnel-convert-tex.desktop",
                                        "kio/servicemenus/quarnel-convert-tga.desktop", "mime/packages/quarnel.xml",
                                        "nautilus/scripts/Convert To TEX", "quarnel/registry.ini"}));

    // The user's type is still known once the database has been rebuilt with ours in it.
    WriteFile(Scratch.Path("a.own"), Text("x"));
    const auto Qt = RunChild(QCoreApplication::applicationFilePath(), {"--classify", Q(Scratch.Path("a.own"))});
    EXPECT_EQ(Qt.Output.trimmed(), "application/x-users-own");
}

// Only what the classes root holds is published: a registration that stopped after the TGA verb's caption
// gives no entry for a command it never wrote.
TEST_F(DesktopShellTest, PublishesOnlyTheVerbsThatHaveCommands) {
    {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(Reg.OpenKey("\\.tga\\shell\\Convert", true));
        Reg.WriteString("", "Convert To TEX");
        ASSERT_TRUE(Reg.OpenKey("\\.tga\\shell\\Convert\\command", true));
    }
    EXPECT_EQ(OurFiles().size(), 1u) << "only the store";
    {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(Reg.OpenKey("\\.tga\\shell\\Convert\\command", true));
        Reg.WriteString("", "\"/opt/q/quarnel\" convert \"%1\"");
    }
    std::vector<std::string> Names;
    for (const auto& [Name, Bytes] : OurFiles())
        Names.push_back(Name);
    EXPECT_EQ(Names, std::vector<std::string>({"kio/servicemenus/quarnel-convert-tga.desktop",
                                               "nautilus/scripts/Convert To TEX", "quarnel/registry.ini"}));
}

// Writing elsewhere than the classes root leaves the desktop alone.
TEST_F(DesktopShellTest, OtherRootsPublishNothing) {
    TRegistryStore Seed;
    Seed.AddKey("HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command").SetValue("", "\"/opt/q/quarnel\" \"%1\"");
    ASSERT_TRUE(Seed.Save(Q(RegistryFile())));
    {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(Reg.OpenKey("\\Software\\Quarnel", true));
        Reg.WriteString("", "x");
        Reg.SetRootKey(HKEY_CLASSES_ROOT);
        EXPECT_TRUE(Reg.OpenKey("\\.tex", false));
    }
    EXPECT_EQ(OurFiles().size(), 1u);
}

} // namespace
