#!/usr/bin/python3
"""Independent peer of the HMI schema tests.

Decodes and encodes HMI structures with Debian's python3-thrift, from Python
generated out of the same interface definitions.

  hmi_peer.py decode <gen-py folder> <case file>
      Each line of the case file: <definition> <structure> <hex> [<path> ...].
      Prints one line per case: the bytes written again after decoding (hex),
      then the value at each path, tab-separated. A path names fields joined
      by "." and list positions as numbers, e.g. pageDataTree.listItems.2.itemUid.
      Every required field at every depth must be present.
  hmi_peer.py encode <gen-py folder>
      Prints "<case> <hex>" for structures built here.
  hmi_peer.py time <gen-py folder> <definition> <structure> <file> <seconds> [<rounds>]
      Times decoding and encoding of the bytes in the file with the
      accelerated binary protocol (the C extension), for about the given CPU
      time each (means in CPU milliseconds), and prints "decode_ms <mean> encode_ms <mean> runs <n>". With
      rounds, the time is split into that many rounds of decoding then
      encoding, and the medians of the rounds' means are printed. Fails
      when the extension is missing or the bytes do not come back the same.
"""
import importlib
import sys

from thrift.protocol import TBinaryProtocol
from thrift.Thrift import TType
from thrift.transport import TTransport


def structure(definition, name):
    return getattr(importlib.import_module(definition + ".ttypes"), name)


def check_required(obj, where):
    """validate() of the generated Python checks one level; walk all of them."""
    try:
        obj.validate()
    except Exception as e:
        raise ValueError("%s: %s" % (where, e))
    for spec in obj.thrift_spec:
        if spec is None:
            continue
        _id, ttype, name, args, _default = spec
        value = getattr(obj, name)
        if value is None:
            continue
        if ttype == TType.STRUCT:
            check_required(value, where + "." + name)
        elif ttype == TType.LIST and args[0] == TType.STRUCT:
            for i, element in enumerate(value):
                check_required(element, "%s.%s.%d" % (where, name, i))


def decode(data, definition, name):
    obj = structure(definition, name)()
    transport = TTransport.TMemoryBuffer(data)
    obj.read(TBinaryProtocol.TBinaryProtocol(transport))
    if transport._buffer.read(1):
        raise ValueError("bytes left after the structure")
    check_required(obj, name)
    return obj


def encode(obj):
    transport = TTransport.TMemoryBuffer()
    obj.write(TBinaryProtocol.TBinaryProtocol(transport))
    return transport.getvalue()


def value_at(obj, path):
    for step in path.split("."):
        obj = obj[int(step)] if step.isdigit() else getattr(obj, step)
    return obj


def run_decode(case_file):
    for line in open(case_file, encoding="utf-8"):
        parts = line.split()
        if not parts:
            continue
        definition, name, hexdata, paths = parts[0], parts[1], parts[2], parts[3:]
        try:
            obj = decode(bytes.fromhex(hexdata), definition, name)
            fields = [encode(obj).hex().upper()] + [repr(value_at(obj, p)) for p in paths]
        except Exception as e:  # reported to the test, which fails on it
            fields = ["ERROR:%s:%s" % (type(e).__name__, str(e).replace("\t", " "))]
        print("\t".join(fields))


def run_encode():
    B = importlib.import_module("BaseTypes.ttypes")
    S = importlib.import_module("UxServerCommand.ttypes")
    C = importlib.import_module("Cycle.ttypes")
    G = importlib.import_module("GeneralHMIParts.ttypes")
    PP = importlib.import_module("ProductionPage.ttypes")
    E = importlib.import_module("DataEntry.ttypes")
    A = importlib.import_module("ProjectArvex.ttypes")
    CP = importlib.import_module("CustomPages.ttypes")
    P = importlib.import_module("Pages.ttypes")

    cases = {}
    cases["data_changed"] = S.UxGetSetValue(uri="amqp://page_production_JobNumber_Value", valueString="4711")
    cases["data_changed_int_only"] = S.UxGetSetValue(uri="amqp://page_production_link_eyes_LinkSides_Value",
                                                     valueInt=3, useEventCall=True)
    cases["heartbeat"] = S.UxHeartbeat(appId="Arvex", value=42)
    cases["cycle_alarm"] = C.UxCycleAlarm(type=C.ALARM_TYPE.ALARM_ERROR, message=B.UxString(value="Fehler ü"),
                                          acknowledged=B.UxBool(value=False, value_URI="amqp://x_CYCLE_ERROR_ALARM"))
    cases["station"] = PP.UxRoundtableStation(stationUid="S5", stationIndex=5,
                                              stationStatus=G.machineStationStatus.STATION_ERROR,
                                              errorExists=B.UxBool(value=True))
    cases["station_unnamed_status"] = PP.UxRoundtableStation(stationUid="S6", stationStatus=9)
    tab = E.UxDataTreeTab(groups=[E.UxWidgetGroup(widgets=[E.UxWidget(index=-3)], groupUid="Status",
                                                  col=E.widgetGroupUseCol.THIRD_COL)],
                          tabUid="1", tabIndex=1)
    eye = A.UxArvexEyeTab(tabUid="1", tabIndex=1, tabLabel=B.UxString(value="Right"), dataEntryTabs=[tab])
    production = A.UxArvexProductionPage(rightEye=eye,
                                         selectedTab=B.UxString(value="1", value_URI="amqp://page_production_selectedTab_Value"))
    cases["production_page"] = P.UxPage(id="production", pageCustom=CP.UxCustomPage(_ArvexProductionPage=production))
    cases["home_default"] = P.UxPageHome()
    for name, obj in cases.items():
        print(name, encode(obj).hex().upper())


def run_time(definition, name, path, seconds, rounds=1):
    import time
    from thrift.protocol import fastbinary  # noqa: F401 - the accelerated protocol needs it
    data = open(path, "rb").read()
    cls = structure(definition, name)

    def decode_fast():
        obj = cls()
        obj.read(TBinaryProtocol.TBinaryProtocolAccelerated(TTransport.TMemoryBuffer(data)))
        return obj

    def encode_fast(obj):
        transport = TTransport.TMemoryBuffer()
        obj.write(TBinaryProtocol.TBinaryProtocolAccelerated(transport))
        return transport.getvalue()

    obj = decode_fast()
    if encode_fast(obj) != data:
        raise ValueError("the bytes do not come back the same")

    # CPU time of the process, as the C++ side measures its own.
    def mean_ms(step):
        runs = 0
        start = time.process_time()
        while True:
            step()
            runs += 1
            elapsed = time.process_time() - start
            if elapsed >= seconds and runs >= 3:
                return elapsed * 1000.0 / runs, runs

    decodes, encodes, runs = [], [], 0
    seconds /= rounds
    for _ in range(rounds):
        decode_ms, decode_runs = mean_ms(decode_fast)
        encode_ms, _ = mean_ms(lambda: encode_fast(obj))
        decodes.append(decode_ms)
        encodes.append(encode_ms)
        runs += decode_runs
    decodes.sort()
    encodes.sort()
    print("decode_ms %.6f encode_ms %.6f runs %d" % (decodes[rounds // 2], encodes[rounds // 2], runs))


if __name__ == "__main__":
    sys.path.insert(0, sys.argv[2])
    if sys.argv[1] == "decode":
        run_decode(sys.argv[3])
    elif sys.argv[1] == "encode":
        run_encode()
    elif sys.argv[1] == "time":
        rounds = int(sys.argv[7]) if len(sys.argv) > 7 else 1
        if rounds < 1:
            raise ValueError("rounds must be at least 1")
        run_time(sys.argv[3], sys.argv[4], sys.argv[5], float(sys.argv[6]), rounds)
    else:
        sys.exit("unknown mode " + sys.argv[1])
