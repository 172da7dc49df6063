// A long batch run through the real window: thousands of TEX and TGA files of every kind and size, a
// tenth of them broken, converted in both directions; every output compared byte for byte with what the
// driver works out itself from the fixtures' pixels.
//
//   soak_driver make <folder> <count> [seed]   writes the sources (run it first, in its own process)
//   soak_driver run <folder> <count> [seed]    converts them and checks; prints one "result" line per
//                                              direction and a "memory" line
//
// The sources lie in three folders: tex_yes (palette-alpha textures answered "Yes to All"), tex_no
// ("No to All": companion and colour-mapped picture) and tga (parameters "Yes to All": no destination
// exists, so every TEX file gets one map).
#include "Application.h"
#include "ConversionSupport.h"
#include "ConvertWindow.h"
#include "MainWindow.h"
#include "Memory.h"

#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sys/resource.h>

using namespace testsupport;

namespace {

enum class TBroken { None, Truncated, WrongCode, HugeHeader };

struct TEntry {
    std::string Folder; // tex_yes, tex_no or tga
    std::string Name;
    bool IsTex = true;
    uint16_t Format = 0; // TEX: 1, 14, 17, 18
    TTgaSource Source{}; // TGA
    uint16_t Width = 0, Height = 0;
    int Maps = 1;
    TBroken Broken = TBroken::None;
    size_t Cut = 0; // length a truncated file keeps
};

uint16_t Side(std::mt19937& Rng) {
    const unsigned Roll = Rng() % 100;
    if (Roll < 70)
        return uint16_t(1 + Rng() % 64);
    if (Roll < 95)
        return uint16_t(65 + Rng() % 192);
    return uint16_t(257 + Rng() % 256);
}

int MapsThatFit(uint16_t W, uint16_t H) {
    int Maps = 1;
    while (Maps < 3 && (2u << (Maps - 1)) <= W && (2u << (Maps - 1)) <= H)
        ++Maps;
    return Maps;
}

TBytes GoodBytes(const TEntry& E) {
    if (E.IsTex)
        return MakeTex(E.Width, E.Height, E.Format, 0, 0x2A, 0x1F, E.Maps);
    return MakeTgaFixture(E.Source, E.Width, E.Height);
}

std::vector<TEntry> Plan(int Count, unsigned Seed) {
    std::mt19937 Rng(Seed);
    std::vector<TEntry> Plan;
    const uint16_t TexFormats[] = {1, 14, 17, 18};
    const TTgaSource Sources[] = {TTgaSource::Palette, TTgaSource::RGB, TTgaSource::RGBA};
    for (int Side2 = 0; Side2 < 2; ++Side2)
        for (int I = 0; I < Count; ++I) {
            TEntry E;
            E.IsTex = Side2 == 0;
            E.Folder = E.IsTex ? (I % 2 ? "tex_no" : "tex_yes") : "tga";
            char Name[32];
            std::snprintf(Name, sizeof(Name), "f%05d.%s", I, E.IsTex ? "tex" : "tga");
            E.Name = Name;
            E.Format = TexFormats[Rng() % 4];
            E.Source = Sources[Rng() % 3];
            E.Width = Side(Rng);
            E.Height = Side(Rng);
            E.Maps = E.IsTex ? 1 + int(Rng() % unsigned(MapsThatFit(E.Width, E.Height))) : 1;
            if (Rng() % 10 == 0) {
                E.Broken = TBroken(1 + Rng() % 3);
                const size_t Full = GoodBytes(E).size();
                // A truncated file keeps its whole header and loses at least its last byte.
                const size_t Header = E.IsTex ? 15 : 19;
                E.Cut = Header + Rng() % (Full - Header);
            }
            Plan.push_back(E);
        }
    return Plan;
}

TBytes SourceBytes(const TEntry& E) {
    switch (E.Broken) {
    case TBroken::None:
        return GoodBytes(E);
    case TBroken::Truncated:
        return Truncated(GoodBytes(E), E.Cut);
    case TBroken::WrongCode: {
        TBytes Bytes = GoodBytes(E);
        if (E.IsTex)
            Bytes[4] = 5; // format 5 does not exist
        else
            Bytes[2] = 10; // run-length encoded, not read
        return Bytes;
    }
    case TBroken::HugeHeader: {
        TBytes Bytes = E.IsTex ? MakeTexHeader(65535, 65535, E.Format)
                               : MakeTgaHeader(E.Source == TTgaSource::Palette
                                                   ? TgaPaletteFields(65535, 65535)
                                                   : TgaTrueColorFields(65535, 65535, E.Source == TTgaSource::RGBA));
        Bytes.resize(100, 0x5A);
        return Bytes;
    }
    }
    return {};
}

// The outputs a source must give, by file name, worked out from the fixture's own pixels; bytes a
// truncated file lacks read as 0. Wrong codes and huge headers give nothing.
std::vector<std::pair<std::string, TBytes>> ExpectedOutputs(const TEntry& E) {
    std::vector<std::pair<std::string, TBytes>> Out;
    if (E.Broken == TBroken::WrongCode || E.Broken == TBroken::HugeHeader)
        return Out;
    const std::string Base = E.Name.substr(0, E.Name.size() - 4);
    const size_t Have = E.Broken == TBroken::Truncated ? E.Cut : SIZE_MAX;
    if (E.IsTex) {
        const uint64_t Start = TexMapOffset(E.Width, E.Height, E.Format, 1);
        const uint64_t Bpp = uint64_t(TexBytesPerPixel(E.Format));
        const TTexPixelFiller Pixel = [&](int Map, int X, int Y, int C) -> uint8_t {
            const uint64_t At = Start + (uint64_t(Y) * E.Width + uint64_t(X)) * Bpp + uint64_t(C);
            return At < Have ? DefaultTexPixel(Map, X, Y, C) : 0;
        };
        const TPaletteFiller Palette = [&](int Entry, int C) -> uint8_t {
            return 14u + uint64_t(Entry) * 4 + uint64_t(C) < Have ? DefaultPaletteByte(Entry, C) : 0;
        };
        if (E.Format == 14 && E.Folder == "tex_no") {
            Out.emplace_back(Base + "_alpha.tga",
                             ExpectedTgaOfTex(E.Width, E.Height, E.Format, 1, TTgaKind::Companion, Pixel, Palette));
            Out.emplace_back(Base + ".tga",
                             ExpectedTgaOfTex(E.Width, E.Height, E.Format, 1, TTgaKind::ColorMapped, Pixel, Palette));
        } else {
            Out.emplace_back(Base + ".tga",
                             ExpectedTgaOfTex(E.Width, E.Height, E.Format, 1, TTgaKind::TrueColor, Pixel, Palette));
        }
        return Out;
    }
    if (E.Broken == TBroken::None) {
        Out.emplace_back(Base + ".tex", ExpectedTexOfTga(E.Source, E.Width, E.Height, 0, 0, 0, 1));
        return Out;
    }
    // A truncated TGA: the file holds rows bottom first, blue first.
    const bool Palette = E.Source == TTgaSource::Palette;
    const uint64_t Bpp = Palette ? 1 : E.Source == TTgaSource::RGBA ? 4 : 3;
    const uint64_t PixelStart = 18 + (Palette ? 768 : 0);
    const auto FileAt = [&](int X, int Y, int FileChannel) {
        return PixelStart + ((uint64_t(E.Height) - 1 - uint64_t(Y)) * E.Width + uint64_t(X)) * Bpp +
               uint64_t(FileChannel);
    };
    const TTexPixelFiller Pixel = [&](int, int X, int Y, int C) -> uint8_t {
        if (Palette)
            return FileAt(X, Y, 0) < Have ? DefaultTgaIndex(X, Y) : 0;
        const int FileChannel = C == 0 ? 2 : C == 2 ? 0 : C;
        return FileAt(X, Y, FileChannel) < Have ? DefaultTgaPixel(X, Y, C) : 0;
    };
    const TPaletteFiller Entries = [&](int Entry, int C) -> uint8_t {
        return C < 3 && 18u + uint64_t(Entry) * 3 + uint64_t(C) < Have ? DefaultPaletteByte(Entry, C) : 0;
    };
    Out.emplace_back(Base + ".tex", MakeTex(E.Width, E.Height, TexFormatOfTga(E.Source), 0, 0, 0, 1, Pixel, Entries));
    return Out;
}

uint64_t PeakKiB() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return uint64_t(Usage.ru_maxrss);
}

void Make(const std::string& Root, const std::vector<TEntry>& Entries) {
    std::filesystem::remove_all(Root);
    for (const char* Folder : {"tex_yes", "tex_no", "tga"})
        std::filesystem::create_directories(Root + "/" + Folder);
    for (const auto& E : Entries)
        WriteFile(Root + "/" + E.Folder + "/" + E.Name, SourceBytes(E));
}

struct TBatchResult {
    double Seconds = 0;
    int Questions = 0;
    int Messages = 0;
    int Unexpected = 0;
};

TBatchResult RunBatch(TfrmMain* Main, const std::string& Folder, bool ToTGA, const QString& Answer) {
    Main->stvFolders->SetPath(Folder);
    QApplication::processEvents();
    auto* List = Main->slvList;
    const QModelIndex First = List->model()->index(0, 0);
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualRect(First).center());
    QTest::keyClick(List, Qt::Key_End, Qt::ShiftModifier);
    std::fprintf(stderr, "%s: %d of %d items selected\n", Folder.c_str(), List->SelCount(), List->ItemCount());

    TModalScript Script;
    Script.Then(Press(Answer));
    // A batch asks once. The TEX writer's own message comes for every picture one pixel wide or high (its
    // first map already leaves no room for a second); any other box is a fault, logged with the file the
    // batch stood at.
    auto Messages = std::make_shared<int>(0), Unexpected = std::make_shared<int>(0);
    for (int I = 0; I < 4000; ++I)
        Script.Then([Main, Messages, Unexpected](QWidget* Modal) {
            if (MessageText(Modal) == "Too many mipmaps. The image is too small.") {
                ++*Messages;
                ClickCaption(Modal, "OK");
                return;
            }
            ++*Unexpected;
            std::fprintf(stderr, "unexpected box at %s: %s\n", Main->CurrentFile().c_str(),
                         MessageText(Modal).left(60).toUtf8().constData());
            Modal->close();
        });
    QElapsedTimer Clock;
    Clock.start();
    QTest::mouseClick(ToTGA ? Main->btnConvertSelectedToTGA : Main->btnConvertSelectedToTEX, Qt::LeftButton);
    TBatchResult Result;
    Result.Seconds = double(Clock.nsecsElapsed()) / 1e9;
    Result.Questions = int(Script.Seen().size()) - *Messages - *Unexpected;
    Result.Messages = *Messages;
    Result.Unexpected = *Unexpected;
    return Result;
}

int Run(const std::string& Root, const std::vector<TEntry>& Entries, int Argc, char** Argv) {
    platform::TApplication App(Argc, Argv);
    App.Initialize();
    App.SetTitle("Quarnel");
    // The huge headers meet this machine's own memory budget: their files cannot come close to holding
    // their pictures, which is refused on any machine.
    auto* Main = new TfrmMain();
    frmMain = Main;
    auto* Convert = new TfrmConvert();
    frmConvert = Convert;
    Main->show();
    if (!QTest::qWaitForWindowExposed(Main))
        std::fprintf(stderr, "the window was not exposed\n");
    const uint64_t BaseKiB = PeakKiB();

    const TBatchResult Yes = RunBatch(Main, Root + "/tex_yes", true, "Yes to &All");
    const TBatchResult No = RunBatch(Main, Root + "/tex_no", true, "N&o to All");
    const TBatchResult Tga = RunBatch(Main, Root + "/tga", false, "Yes to &All");
    const uint64_t PeakAfterKiB = PeakKiB();

    int Mismatches[2] = {0, 0}, Good[2] = {0, 0}, Broken[2] = {0, 0}, Files[2] = {0, 0};
    uint64_t LargestImage = 0;
    for (const auto& E : Entries) {
        const int Side2 = E.IsTex ? 0 : 1;
        ++Files[Side2];
        ++(E.Broken == TBroken::None ? Good : Broken)[Side2];
        if (E.Broken == TBroken::None)
            LargestImage = std::max<uint64_t>(LargestImage, uint64_t(E.Width) * E.Height * 4);
        const std::string Folder = Root + "/" + E.Folder + "/";
        const auto Outputs = ExpectedOutputs(E);
        for (const auto& [Name, Bytes] : Outputs) {
            const auto Check = HoldsBytes(Folder + Name, Bytes);
            if (!Check) {
                ++Mismatches[Side2];
                if (Mismatches[Side2] <= 5)
                    std::fprintf(stderr, "mismatch: %s\n", Check.message());
            }
        }
        if (Outputs.empty()) {
            const std::string Base = Folder + E.Name.substr(0, E.Name.size() - 4);
            for (const char* Ext : {".tga", "_alpha.tga", ".tex"})
                if (Base + Ext != Folder + E.Name && FileThere(Base + Ext)) {
                    ++Mismatches[Side2];
                    std::fprintf(stderr, "unexpected output: %s%s\n", Base.c_str(), Ext);
                }
        }
    }
    int ThinPictures = 0; // TGA files that load and are one pixel wide or high
    for (const auto& E : Entries)
        if (!E.IsTex && (E.Broken == TBroken::None || E.Broken == TBroken::Truncated) &&
            (E.Width == 1 || E.Height == 1))
            ++ThinPictures;
    if (Tga.Messages != ThinPictures)
        ++Mismatches[1];
    const int Unexpected = Yes.Unexpected + No.Unexpected + Tga.Unexpected;
    int Leftovers = 0;
    for (const char* Folder : {"tex_yes", "tex_no", "tga"})
        for (const auto& Entry : std::filesystem::directory_iterator(Root + "/" + Folder))
            if (Entry.path().filename().string().front() == '.')
                ++Leftovers;

    std::printf("result ToTGA files=%d good=%d broken=%d seconds=%.3f mismatches=%d questions=%d messages=%d\n",
                Files[0], Good[0], Broken[0], Yes.Seconds + No.Seconds, Mismatches[0], Yes.Questions + No.Questions,
                Yes.Messages + No.Messages);
    std::printf("result ToTEX files=%d good=%d broken=%d seconds=%.3f mismatches=%d questions=%d messages=%d "
                "expected_messages=%d\n",
                Files[1], Good[1], Broken[1], Tga.Seconds, Mismatches[1], Tga.Questions, Tga.Messages, ThinPictures);
    std::printf("memory base_kib=%llu peak_kib=%llu largest_image_kib=%llu leftovers=%d unexpected_boxes=%d\n",
                static_cast<unsigned long long>(BaseKiB), static_cast<unsigned long long>(PeakAfterKiB),
                static_cast<unsigned long long>(LargestImage / 1024), Leftovers, Unexpected);
    delete Convert;
    frmConvert = nullptr;
    delete Main;
    frmMain = nullptr;
    return Mismatches[0] + Mismatches[1] + Leftovers + Unexpected ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s make|run <folder> <count> [seed]\n", argv[0]);
        return 2;
    }
    const std::string Mode = argv[1], Root = argv[2];
    const int Count = std::atoi(argv[3]);
    const unsigned Seed = argc > 4 ? unsigned(std::strtoul(argv[4], nullptr, 10)) : 20240u;
    const auto Entries = Plan(Count, Seed);
    if (Mode == "make") {
        Make(Root, Entries);
        return 0;
    }
    if (Mode == "run") {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return Run(Root, Entries, argc, argv);
    }
    std::fprintf(stderr, "unknown mode %s\n", Mode.c_str());
    return 2;
}
