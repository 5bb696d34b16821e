// Encoding and decoding of the largest HMI page the edger publishes: a
// data-tree page (diagnostics-like) with 100 or 300 entries of widgets,
// through the connector's codec (what publishing a page and receiving a
// message run).
//
// Decoding is timed as the connector's typed consumer receives a stream of
// pages: into the one structure it keeps for its queue, each page coming out
// as it would in a new structure (the earlier page's strings, list elements
// and widgets are used again). BM_DecodeFreshLargeDataTreePage and the
// "fresh" counters give a decoding into a new structure that is destroyed
// afterwards, for comparison.
//
// BM_CodecAgainstPython measures, in one run and on the same bytes, this
// codec and python3-thrift's accelerated binary protocol (its C extension),
// through the Python peer of the schema tests, both in CPU time, for pages
// of 100 and 300 entries. Each side is timed in five rounds of encoding and
// decoding by turns and gives the medians of the rounds' means: a burst of
// other work on the machine then spoils one round, not the ratio. Goals:
// decoding the 300-entry page takes at most twice as long as encoding it,
// and encoding plus decoding is at least ten times faster than Python's. The
// label says whether both are met; a run that cannot measure the Python side
// fails (exit status 1).
//
// The bench allocates as the application does, through mimalloc (see the
// top-level CMakeLists.txt); with glibc's allocator a decode took about 2.5
// times its encode, half of it the allocator's merging and splitting of the
// page's freed blocks.

#include <benchmark/benchmark.h>

#include "Pages_types.h"
#include "hmi/connector/ThriftCodec.h"
#include "nutils/system/NCommandRunner.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Quintrel::Services::Connector::detail::DecodeThrift;
using Quintrel::Services::Connector::detail::DecodeThriftReusing;
using Quintrel::Services::Connector::detail::EncodeThrift;

bool gFailed = false;

void Fail(benchmark::State& state, const std::string& why) {
    std::fprintf(stderr, "bench_hmi_pagecodec: cannot measure: %s\n", why.c_str());
    gFailed = true;
    state.SkipWithError(why.c_str());
}

UxString Str(const std::string& v, const std::string& uri = "") {
    UxString s;
    s.__set_value(v);
    if (!uri.empty()) s.__set_value_URI(uri);
    return s;
}

UxWidget Widget(int i, const std::string& prefix) {
    UxWidget w;
    w.__set_index(int16_t(i));
    const std::string base = prefix + "_P" + std::to_string(i) + "_";
    if (i % 3 == 0) {
        UxDataDouble d;
        d.__set_label(Str("Parameter " + std::to_string(i), base + "UILabel"));
        d.currentValue.__set_value(i * 0.25);
        d.currentValue.__set_value_URI(base + "Value");
        d.disable.__set_value_URI(base + "Disable");
        d.__set_unit(Str("mm"));
        d.__set_minValue(UxDouble());
        d.__set_maxValue(UxDouble());
        w.__set_doubleWidget(d);
    } else if (i % 3 == 1) {
        UxDataString s;
        s.__set_label(Str("Text " + std::to_string(i), base + "UILabel"));
        s.__set_currentValue(Str("value " + std::to_string(i), base + "Value"));
        w.__set_stringWidget(s);
    } else {
        UxCommand c;
        c.__set_commandType(UxCommandType::SET_VALUE);
        c.__set_value_URI(base + "Value");
        c.__set_valueData(Str("MOVE_LEFT", base + "ActionValue"));
        c.__set_label(Str("Move", base + "UILabel"));
        w.__set_actionWidget(c);
    }
    return w;
}

UxPage LargeDataTreePage(int entries) {
    static const char* roles[] = {"Settings", "Status", "Commands", "Movement"};
    UxPageDataTree tree;
    for (int e = 0; e < entries; ++e) {
        UxDataTreeListItem item;
        item.__set_itemUid(std::to_string(e));
        item.__set_itemLabel(Str("Part " + std::to_string(e)));
        item.__set_selectedTabUid(Str(""));
        for (const char* role : roles) {
            const std::string prefix = "amqp://page_diagnostic_Part" + std::to_string(e) + "_" + role;
            UxDataTreeTab tab;
            tab.__set_tabUid("Part" + std::to_string(e) + "_" + role);
            UxWidgetGroup group;
            group.__set_groupUid("Status");
            group.__set_col(widgetGroupUseCol::FIRST_COL);
            for (int i = 0; i < 6; ++i) group.widgets.push_back(Widget(i, prefix));
            tab.groups.push_back(group);
            item.tabs.push_back(tab);
        }
        tree.listItems.push_back(item);
    }
    UxPage page;
    page.__set_id("diagnostic");
    page.__set_pageDataTree(tree);
    return page;
}

void BM_EncodeLargeDataTreePage(benchmark::State& state) {
    const UxPage page = LargeDataTreePage(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string body = EncodeThrift(page);
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["page_bytes"] = double(bytes);
}

void BM_DecodeLargeDataTreePage(benchmark::State& state) {
    const std::string body = EncodeThrift(LargeDataTreePage(int(state.range(0))));
    UxPage back;
    for (auto _ : state) {
        DecodeThriftReusing(back, body);
        benchmark::DoNotOptimize(back.id.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}

void BM_DecodeFreshLargeDataTreePage(benchmark::State& state) {
    const std::string body = EncodeThrift(LargeDataTreePage(int(state.range(0))));
    for (auto _ : state) {
        UxPage back = DecodeThrift<UxPage>(body);
        benchmark::DoNotOptimize(back.id.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Mean CPU milliseconds of one call of the step, over at least the given
// CPU time (the process runs nothing else meanwhile).
template <class Step>
double MeanMs(Step step, double seconds) {
    const double start = ProcessCpuSeconds();
    int runs = 0;
    double elapsed = 0;
    do {
        step();
        ++runs;
        elapsed = ProcessCpuSeconds() - start;
    } while (elapsed < seconds || runs < 3);
    return elapsed * 1000.0 / runs;
}

constexpr int kRounds = 5;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_CodecAgainstPython(benchmark::State& state) {
    const UxPage page = LargeDataTreePage(int(state.range(0)));
    const std::string body = EncodeThrift(page);
    const auto file = std::filesystem::temp_directory_path() /
                      ("bench_hmi_pagecodec_" + std::to_string(::getpid()) + ".bin");
    std::ofstream(file, std::ios::binary) << body;
    for (auto _ : state) {
        std::vector<double> encodes, decodes, freshDecodes;
        UxPage received;
        for (int round = 0; round < kRounds; ++round) {
            encodes.push_back(
                MeanMs([&] { benchmark::DoNotOptimize(EncodeThrift(page).size()); }, 1.0 / kRounds));
            decodes.push_back(MeanMs(
                [&] {
                    DecodeThriftReusing(received, body);
                    benchmark::DoNotOptimize(received.id.size());
                },
                1.0 / kRounds));
        }
        // For comparison, after the rounds above (a new page per decoding
        // would leave the caches and the heap otherwise between their turns).
        for (int round = 0; round < kRounds; ++round) {
            freshDecodes.push_back(
                MeanMs([&] { benchmark::DoNotOptimize(DecodeThrift<UxPage>(body).id.size()); }, 1.0 / kRounds));
        }
        const double encodeMs = Median(encodes);
        const double decodeMs = Median(decodes);
        const double freshDecodeMs = Median(freshDecodes);
        const auto python = NUtils::NCommandRunner::Instance().Run(
            {"/usr/bin/python3", ARVEX_SOURCE_DIR "/hmi/idl/tests/hmi_peer.py", "time",
             ARVEX_BINARY_DIR "/hmi/idl/gen-py", "Pages", "UxPage", file.string(), "1",
             std::to_string(kRounds)});
        std::istringstream out(python.mOutput);
        std::string decodeKey, encodeKey;
        double pyDecodeMs = 0, pyEncodeMs = 0;
        out >> decodeKey >> pyDecodeMs >> encodeKey >> pyEncodeMs;
        if (!python.Succeeded() || decodeKey != "decode_ms" || encodeKey != "encode_ms" || pyDecodeMs <= 0 ||
            pyEncodeMs <= 0) {
            Fail(state, "the Python peer gave no times (exit " + std::to_string(python.mExitCode) + "): " +
                            python.mOutput);
            break;
        }
        state.SetIterationTime((encodeMs + decodeMs) / 1000.0);
        const double decodePerEncode = decodeMs / encodeMs;
        const double pythonOverCpp = (pyEncodeMs + pyDecodeMs) / (encodeMs + decodeMs);
        state.counters["encode_ms"] = encodeMs;
        state.counters["decode_ms"] = decodeMs;
        state.counters["py_encode_ms"] = pyEncodeMs;
        state.counters["py_decode_ms"] = pyDecodeMs;
        state.counters["decode_per_encode"] = decodePerEncode;
        state.counters["fresh_decode_ms"] = freshDecodeMs;
        state.counters["fresh_decode_per_encode"] = freshDecodeMs / encodeMs;
        state.counters["rounds"] = kRounds;
        state.counters["python_over_cpp"] = pythonOverCpp;
        // The decode goal is set for the largest page (300 entries).
        const bool decodeMet = state.range(0) < 300 || decodePerEncode <= 2.0;
        state.SetLabel(std::string(decodeMet && pythonOverCpp >= 10.0 ? "goals met" : "GOALS MISSED") +
                       ": decode <= 2x encode (300 entries), codec >= 10x Python; medians of " +
                       std::to_string(kRounds) + " rounds");
    }
    std::filesystem::remove(file);
}

} // namespace

BENCHMARK(BM_EncodeLargeDataTreePage)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeLargeDataTreePage)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeFreshLargeDataTreePage)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CodecAgainstPython)->Arg(100)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return gFailed ? 1 : 0;
}
