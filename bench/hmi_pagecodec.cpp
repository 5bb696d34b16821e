// Encoding and decoding of the largest HMI page the edger publishes: a
// data-tree page (diagnostics-like) with a few hundred entries of widgets,
// through the binary protocol over a memory buffer, as the connector does.

#include <benchmark/benchmark.h>

#include "Pages_types.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <memory>
#include <string>

namespace {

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
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    uint32_t bytes = 0;
    for (auto _ : state) {
        buffer->resetBuffer();
        bytes = page.write(&protocol);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["page_bytes"] = bytes;
}

void BM_DecodeLargeDataTreePage(benchmark::State& state) {
    const UxPage page = LargeDataTreePage(int(state.range(0)));
    auto out = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol writer(out);
    page.write(&writer);
    const std::string body = out->getBufferAsString();
    for (auto _ : state) {
        auto in = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
            reinterpret_cast<uint8_t*>(const_cast<char*>(body.data())), uint32_t(body.size()));
        apache::thrift::protocol::TBinaryProtocol reader(in);
        UxPage back;
        benchmark::DoNotOptimize(back.read(&reader));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

} // namespace

BENCHMARK(BM_EncodeLargeDataTreePage)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeLargeDataTreePage)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
