#pragma once
// The lens-database pages' tests: a working folder of their own holding the
// frame and drill databases (seeded with entry files), a job, the frame
// preferences, and a cycle link whose operator dialogs are answered by the
// test.

#include "ui/tests/pages/PageFixture.h"

#include "cycle/engine/NCycleMessage.h"
#include "dcs/lensdb/NDcsLensDatabases.h"
#include "dcs/lensdb/NFramePreferences.h"
#include "job/tray/NTray.h"
#include "nutils/testing/TempFolder.h"
#include "ui/pages/lensdb/NDBLoaderGroups.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The cycle link of the loader commands: records every dialog and answers
// it with the next scripted answer (none left: unanswered, as when the
// cycle shows no dialogs).
class DialogLink : public FakeHmiCycleLink {
public:
    struct Shown {
        std::string text;
        int type = 0;
        int buttons = 0;
        bool textEntry = false;
        bool numberEntry = false;
    };

    void SendCycleMessage(NCycleMessage& message) override
    {
        shown.push_back({message.text.GetValue(), message.type.GetValue(), message.buttons.GetValue(),
                         message.stringValueA.IsVisible(), message.intValueA.IsVisible()});
        if (answers.empty())
            return;
        auto answer = std::move(answers.front());
        answers.pop_front();
        answer(message);
    }
    void ShowJobScreen() override { ++jobScreens; }

    static std::function<void(NCycleMessage&)> Ok(const std::string& text)
    {
        return [text](NCycleMessage& m) {
            m.stringValueA.SetValue(text);
            m.responseId.SetValue(NCycleMessage::RES_OK);
        };
    }
    static std::function<void(NCycleMessage&)> OkNumber(int number)
    {
        return [number](NCycleMessage& m) {
            m.intValueA.SetValue(number);
            m.responseId.SetValue(NCycleMessage::RES_OK);
        };
    }
    static std::function<void(NCycleMessage&)> Cancel()
    {
        return [](NCycleMessage& m) { m.responseId.SetValue(NCycleMessage::RES_CANCEL); };
    }

    std::vector<Shown> shown;
    std::deque<std::function<void(NCycleMessage&)>> answers;
    int jobScreens = 0;
};

class LensDbPageFixture : public BindingFixture {
protected:
    static constexpr const char* kPrefix = "amqp://page_production_right_eye_load_selection";

    void SetUp() override
    {
        BindingFixture::SetUp();
        std::filesystem::create_directories("temp");
        std::filesystem::create_directories("frames");
        std::filesystem::create_directories("drill");
        frames = std::make_unique<NDcsFrameDatabase>("frames", 10000);
        drills = std::make_unique<NDcsDrillDatabase>("drill", 10000);
        prefs = std::make_unique<NFramePreferences>();
        tray = std::make_unique<NJob::NTray>();
    }
    void TearDown() override
    {
        groups.reset();
        tray.reset();
        prefs.reset();
        drills.reset();
        frames.reset();
        BindingFixture::TearDown();
    }

    // Entry files of both databases; the trees are read again afterwards.
    void Seed(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [path, text] : files) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary) << text;
        }
        frames->RefreshDataBaseContents();
        drills->RefreshDataBaseContents();
    }
    // The usual frame database: Acme (X1 in 52 and 54, Y2 in 50) and Zeta.
    void SeedFrames()
    {
        Seed({{"frames/Acme/Acme X1 52 Eye.frame", "FMFR=Acme\nFRAM=X1\nEYESIZ=52\nDBL=18\n"},
              {"frames/Acme/Acme X1 54 Eye.frame", "FMFR=Acme\nFRAM=X1\nEYESIZ=54\nDBL=19\n"},
              {"frames/Acme/Acme Y2 50 Eye.frame", "FMFR=Acme\nFRAM=Y2\nEYESIZ=50\nDBL=17\n"},
              {"frames/Zeta/Zeta Z 48 Eye.frame", "FMFR=Zeta\nFRAM=Z\nEYESIZ=48\n"}});
    }

    NDBLoaderGroups& MakeGroups()
    {
        NDBLoaderGroups::Databases databases;
        databases.frames = frames.get();
        databases.drills = drills.get();
        databases.framePreferences = prefs.get();
        groups = std::make_unique<NDBLoaderGroups>(kPrefix, databases, tray.get(), &link);
        groups->SetPromptPause(std::chrono::milliseconds(0));
        return *groups;
    }
    // A press of a button: its word written into "Command".
    void Press(const std::string& word) { groups->GetCommandParam().SetValue(word); }
    // The job's data becomes ready (as after a download).
    void JobReady(const std::string& mfr, const std::string& model, int eye)
    {
        tray->JobDataReady.SetValue(false);
        tray->Frame.Manufacturer.SetValue(mfr);
        tray->Frame.Model.SetValue(model);
        tray->Frame.EyeSize.SetValue(eye);
        tray->JobDataReady.SetValue(true);
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
    // Regular files below the folder, relative to it, sorted.
    static std::vector<std::string> Tree(const std::string& folder)
    {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files.push_back(std::filesystem::relative(e.path(), folder).string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The record lines of an entry file, as a set of "LABEL=value" texts.
    static std::vector<std::string> Lines(const std::string& path)
    {
        std::vector<std::string> lines;
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static bool HasLine(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Declared first: the databases' relative folders live in it.
    WorkingFolder work;
    DialogLink link;
    std::unique_ptr<NDcsFrameDatabase> frames;
    std::unique_ptr<NDcsDrillDatabase> drills;
    std::unique_ptr<NFramePreferences> prefs;
    std::unique_ptr<NJob::NTray> tray;
    std::unique_ptr<NDBLoaderGroups> groups;
};

namespace LensDbTest {

// Counts the writes of a parameter.
struct Writes : NUtils::NObserver {
    void UpdateObserver(NUtils::NObservable*, void*) override { ++count; }
    int count = 0;
};

} // namespace LensDbTest
