// Version-2 setup files of process-data size: 10 materials x 10 phases of
// cutting settings, saved (checked and flushed), loaded and checksummed.

#include "nutils/param/NDoubleParam.h"
#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/param/NIntParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/param/NStringParam.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a three-level parameter tree and times a setup file that saves, loads or checksums it,
// plus the load of a wide generated file. Groups attach to their parent through the base
// constructor, and parameters are registered with Add. A phase holds 17 parameters, so a material
// has 171 with its label and the whole tree 1,710. The benchmarks share one temporary folder but
// use different file names, so none depends on another having run.
class Phase : public NUtils::NParamGroup {
public:
    Phase(NUtils::NParamGroup* parent) : NParamGroup("phase", parent)
    {
        for (int i = 0; i < 8; ++i) {
            // Each parameter has its own heap allocation, so its address stays the same when the
            // vector grows and moves the pointers.
            mInts.push_back(std::make_unique<NUtils::NIntParam>(i, true));
            mInts.back()->Init(100 + i, 0, 100000, "speed" + std::to_string(i));
            Add(*mInts.back());
            mDoubles.push_back(std::make_unique<NUtils::NDoubleParam>(true));
            // Multiples of 0.125 up to 0.875 are exact in binary, so the values themselves carry
            // no rounding error.
            mDoubles.back()->Init(0.125 * i, -1000.0, 1000.0, "feed" + std::to_string(i));
            Add(*mDoubles.back());
        }
        mName.Init("Roughing pass", "name");
        Add(mName);
    }
    std::vector<std::unique_ptr<NUtils::NIntParam>> mInts;
    std::vector<std::unique_ptr<NUtils::NDoubleParam>> mDoubles;
    NUtils::NStringParam mName;
};

class Material : public NUtils::NParamGroup {
public:
    Material(NUtils::NParamGroup* parent) : NParamGroup("material", parent)
    {
        mLabel.Init("Polycarbonate", "label");
        Add(mLabel);
        // The label is registered before the phases are constructed; passing this is what links
        // each phase to its material.
        for (int i = 0; i < 10; ++i)
            mPhases.push_back(std::make_unique<Phase>(this));
    }
    NUtils::NStringParam mLabel;
    std::vector<std::unique_ptr<Phase>> mPhases;
};

class ProcessData : public NUtils::NParamGroup {
public:
    ProcessData() : NParamGroup("processData")
    {
        for (int i = 0; i < 10; ++i)
            mMaterials.push_back(std::make_unique<Material>(this));
    }
    std::vector<std::unique_ptr<Material>> mMaterials;
};

struct Folder {
    Folder()
    {
        // mkdtemp overwrites the X characters in place, so the name has to be a writable array and
        // not a string literal.
        char name[] = "/tmp/nutils_setup_bench_XXXXXX";
        path = ::mkdtemp(name);
        NLog::mMinLogLevel = 0;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

Folder& TheFolder()
{
    // Created on the first call and destroyed at normal program exit, which removes the folder
    // with all files in it.
    static Folder folder;
    return folder;
}

void BM_SaveProcessData(benchmark::State& state)
{
    // Declared before the file, so it is destroyed after it and the file never outlives the group
    // added to it.
    ProcessData data;
    NDynamicSetupFile file(TheFolder().path + "/process.xml");
    file.Add(data);
    for (auto _ : state)
        benchmark::DoNotOptimize(file.Save(false));
}
BENCHMARK(BM_SaveProcessData)->Unit(benchmark::kMillisecond);

void BM_LoadProcessData(benchmark::State& state)
{
    const std::string path = TheFolder().path + "/load.xml";
    {
        ProcessData data;
        NDynamicSetupFile file(path);
        file.Add(data);
        file.Save(false);
    }
    // The tree is rebuilt in every iteration, so the time covers constructing 1,710 parameters as
    // well as loading them.
    for (auto _ : state) {
        ProcessData data;
        NDynamicSetupFile file(path);
        file.Add(data);
        file.Load();
        benchmark::DoNotOptimize(file.AreValuesLoaded());
    }
}
BENCHMARK(BM_LoadProcessData)->Unit(benchmark::kMillisecond);

void BM_ChecksumProcessData(benchmark::State& state)
{
    const std::string path = TheFolder().path + "/crc.xml";
    {
        ProcessData data;
        NDynamicSetupFile file(path);
        file.Add(data);
        file.Save(false);
    }
    // Parsed once ahead of the loop, so that only the checksum over the finished node tree is
    // timed.
    XMLNode root = XMLNode::openFileHelper(path.c_str(), "xml").getChildNode("root");
    for (auto _ : state)
        benchmark::DoNotOptimize(NDynamicSetupGroup::GetCRC(root));
}
BENCHMARK(BM_ChecksumProcessData)->Unit(benchmark::kMicrosecond);

// A wide file from outside: 40,000 siblings (values of distinct names and
// groups of one name) in about 700 KB. Target: well under a second, time in
// proportion to the size.
void BM_LoadWideFile(benchmark::State& state)
{
    const std::string path = TheFolder().path + "/wide.xml";
    {
        std::string text = "<?xml version=\"1.0\"?>\n<root>";
        // Each round adds two siblings; 7 gives <value7>7</value7><part><n>7</n></part>. The value
        // names are all distinct while the part groups share one name, so both kinds of lookup are
        // loaded.
        for (int i = 0; i < 20000; ++i)
            text += "<value" + std::to_string(i) + ">" + std::to_string(i) + "</value" + std::to_string(i) +
                    "><part><n>" + std::to_string(i) + "</n></part>";
        text += "</root>\n";
        std::FILE* out = std::fopen(path.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    for (auto _ : state) {
        // No group is added here, so the file is loaded without parameters declared for its
        // content.
        NDynamicSetupFile file(path);
        file.Load();
        benchmark::DoNotOptimize(file.AreValuesLoaded());
    }
}
BENCHMARK(BM_LoadWideFile)->Unit(benchmark::kMillisecond);

} // namespace
