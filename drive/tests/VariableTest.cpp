// Drive variables: reads with retries and their log lines, writes, what
// observers are told, drive messages, value texts and bits.

#include "drive/access/NTechnosoftMemory.h"
#include "drive/access/NTechnosoftValueOrder.h"

#include "DriveTestSupport.h"

namespace {

using DriveTestHelpers::Counter;

// Works on the variables of board Y, which the simulated drive knows as axis 3. The memory belongs
// to the board, and the fixture only points to it.
class VariableTest : public DriveTest {
protected:
    void SetUp() override { mMemory = &Board("Y").GetMemory(); }
    NTechnosoftMemory* mMemory = nullptr;
};

TEST_F(VariableTest, ReadRetriesUntilSuccessAndLogsTheFailedTries)
{
    // The function name is used both to make the simulated call fail and to build the expected log
    // line, so each type is shown to go through its own library call.
    struct Case {
        const char* kind;
        const char* function;
        std::function<void(NTechnosoftMemory&)> read;
    };
    const Case cases[] = {
        {"int", "TS_GetIntVariable", [](NTechnosoftMemory& m) { EXPECT_EQ(m.GetIntVariable("vInt").Get(), -12); }},
        {"long", "TS_GetLongVariable", [](NTechnosoftMemory& m) { EXPECT_EQ(m.GetLongVariable("vLong").Get(), -12); }},
        {"fixed", "TS_GetFixedVariable",
         [](NTechnosoftMemory& m) { EXPECT_EQ(m.GetFixedVariable("vFixed").Get(), 2.5); }},
    };
    Sim().SetVariable(3, "vInt", -12);
    Sim().SetVariable(3, "vLong", -12);
    Sim().SetFixedVariable(3, "vFixed", 2.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case needs its own log tail and an empty pause list, as the clock is shared by the
        // whole loop.
        LogTail log(NLog::LOG_AUTOMATION);
        mClock->ClearPauses();
        c.read(*mMemory);
        EXPECT_TRUE(log.Lines().empty()) << "a first-try success logs nothing";

        // The next two calls fail and the third succeeds. Each failed try is followed by a pause
        // of 10, and the tries share one log line written once the read succeeds.
        Sim().FailCall(c.function, 2, "Timeout");
        c.read(*mMemory);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{std::string("[ERR] Technosoft Axis - Y: ") + c.function +
                                                        " failed 2 times before success"});
        EXPECT_EQ(mClock->GetPauses(), (std::vector<unsigned long>{10, 10}));
    }
}

TEST_F(VariableTest, TenFailedReadsRaiseAndKeepTheHeldValue)
{
    auto& variable = mMemory->GetLongVariable("APOS");
    Sim().SetVariable(3, "APOS", 77);
    // The first argument asks for observers to be told, the second for the value to be logged.
    variable.Read(false, false);
    Sim().SetVariable(3, "APOS", 88);
    // Ten failures use up all the tries of one read. The drive already holds 88, so a held value
    // of 77 afterwards proves that the failed read stored nothing.
    Sim().FailCall("TS_GetLongVariable", 10, "CAN timeout");
    mClock->ClearPauses();
    LogTail log(NLog::LOG_AUTOMATION);

    const auto error = ErrorOf([&] { variable.Read(true, false); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_READ_VARIABLE");
    EXPECT_EQ(std::string(error.GetText().GetUTF8()), "Axis Y: Unable to read variable APOS of type LONG.");
    EXPECT_EQ(error.GetErrorID().GetVars().GetStringVariables().at("ERROR"), "CAN timeout");
    // The error carries the value held before the read, padded to four digits.
    EXPECT_EQ(error.GetErrorID().GetVars().GetStringVariables().at("VAR_VALUE"), "0077");
    EXPECT_EQ(variable.GetValue(), 77);
    // Nine pauses for ten tries: none follows the last one, since the error is raised at once.
    EXPECT_EQ(mClock->GetPauses(), std::vector<unsigned long>(9, 10));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "[ERR] Technosoft Axis - Y: TS_GetLongVariable for APOS with error: CAN timeout"});
    // One successful read at the start plus the ten failed tries.
    EXPECT_EQ(Sim().CountCalls("TS_GetLongVariable", 3, "APOS"), 11);
}

TEST_F(VariableTest, ObserversAreToldOfChangesOnlyWhenAsked)
{
    auto& variable = mMemory->GetIntVariable("vState");
    Counter counter;
    variable.AddObserver(&counter);

    Sim().SetVariable(3, "vState", 4);
    // A read that doesn't tell still stores the value. The next read that does tell finds 4
    // unchanged, so the observers never hear of that change.
    variable.Read(false, false);
    EXPECT_EQ(variable.GetValue(), 4) << "stored without telling";
    EXPECT_EQ(counter.mCount, 0);
    variable.Read(true, false);
    EXPECT_EQ(counter.mCount, 0) << "unchanged";
    Sim().SetVariable(3, "vState", 5);
    // Get reads the drive and tells the observers of a change, unlike GetValue, which returns only
    // the held value.
    EXPECT_EQ(variable.Get(), 5);
    EXPECT_EQ(counter.mCount, 1);

    // A drive message tells the observers even when the value is the same.
    variable.SetFromEvent(5);
    // An int variable keeps the low 16 bits of a message, so 0x12345 is held as 0x2345. The two
    // messages bring the count from 1 to 3.
    variable.SetFromEvent(0x12345);
    EXPECT_EQ(counter.mCount, 3);
    EXPECT_EQ(variable.GetValue(), 0x2345);

    auto& fixed = mMemory->GetFixedVariable("vGain");
    fixed.AddObserver(&counter);
    Sim().SetFixedVariable(3, "vGain", 1.5);
    EXPECT_EQ(fixed.Get(), 1.5);
    EXPECT_EQ(counter.mCount, 4);
    // The raw message number isn't turned into a fixed-point value: 1.5 stays and no observer is
    // told.
    fixed.SetFromEvent(7);
    EXPECT_EQ(fixed.GetValue(), 1.5) << "fixed-point messages are only logged";
    EXPECT_EQ(counter.mCount, 4);
}

TEST_F(VariableTest, IntReadLogsTheValueWhenAsked)
{
    LogTail log(NLog::LOG_AUTOMATION);
    Sim().SetVariable(3, "vHomed", -2);
    mMemory->GetIntVariable("vHomed").Read(false, true);
    // The hexadecimal form shows the value sign-extended to 32 bits, so -2 reads fffffffe and not
    // fffe.
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"[DBG] Technosoft Axis - Y: Read int variable vHomed = -2 (fffffffe)"});
}

TEST_F(VariableTest, LongValuesAre32BitsOnTheDrive)
{
    auto& variable = mMemory->GetLongVariable("vEdgeC");
    // The top bit of the 32-bit value is its sign. It must be carried into the wider long, or the
    // result would be +2147483648.
    Sim().SetVariable(3, "vEdgeC", static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(variable.Get(), -2147483648L);
    variable.Set(0x1'2345'6789L);
    // Only the low 32 bits reach the drive, while the held value keeps the full number passed to
    // Set. The two can therefore differ until the next read.
    EXPECT_EQ(Sim().GetVariable(3, "vEdgeC"), 0x23456789);
    EXPECT_EQ(variable.GetValue(), 0x1'2345'6789L);
}

TEST_F(VariableTest, WritesGoOnceAndFailuresCarryTheValue)
{
    auto& variable = mMemory->GetIntVariable("LSACTIVE");
    variable.Set(1);
    EXPECT_EQ(Sim().GetVariable(3, "LSACTIVE"), 1);

    // The log line shows the plain number, the error text the padded one: -5 against -0005, and
    // 1.500000 against 1.5000.
    struct Case {
        const char* function;
        std::function<void()> write;
        const char* line;
        const char* text;
    };
    const Case cases[] = {
        {"TS_SetIntVariable", [&] { variable.Set(-5); }, "TS_SetIntVariable for LSACTIVE = -5 with error: Refused",
         "Axis Y: Unable to write variable LSACTIVE of type INT with value -0005."},
        {"TS_SetLongVariable", [&] { mMemory->GetLongVariable("TPOS").Set(42); },
         "TS_SetLongVariable for TPOS = 42 with error: Refused",
         "Axis Y: Unable to write variable TPOS of type LONG with value 0042."},
        {"TS_SetFixedVariable", [&] { mMemory->GetFixedVariable("vKp").Set(1.5); },
         "TS_SetFixedVariable for vKp = 1.500000 with error: Refused",
         "Axis Y: Unable to write variable vKp of type FIXED with value 1.5000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        LogTail log(NLog::LOG_AUTOMATION);
        // Calls are counted from the start of the test, and the successful write above is among
        // them, so only the difference belongs to this case.
        const int before = Sim().CountCalls(c.function);
        Sim().FailCall(c.function, 1, "Refused");
        // Unlike a read, a write raises on its first failure.
        const auto error = ErrorOf(c.write);
        EXPECT_EQ(KeyOf(error), "UNABLE_TO_WRITE_VARIABLE");
        EXPECT_EQ(std::string(error.GetText().GetUTF8()), c.text);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{std::string("[ERR] Technosoft Axis - Y: ") + c.line});
        EXPECT_EQ(Sim().CountCalls(c.function) - before, 1) << "no retry";
    }
}

// A message told by a poll that began before a value was read or written may
// have been sent before it: the message does not replace that value, the
// drive is read again and the observers are told what it holds now.
TEST_F(VariableTest, AMessageMaybeOlderThanTheValueReadOrWrittenReadsTheDriveAgain)
{
    // One way of learning a value. Both variable types are widened to long in held so that a
    // single check serves them all.
    struct Case {
        const char* name;
        NTechnosoftVariable* variable;
        std::function<void()> learn; // the drive then holds 5
        std::function<long()> held;
    };
    auto& shortVar = mMemory->GetIntVariable("vShort");
    auto& longVar = mMemory->GetLongVariable("vLong");
    const Case cases[] = {
        {"int read", &shortVar, [&] { Sim().SetVariable(3, "vShort", 5); shortVar.Read(false, false); },
         [&] { return static_cast<long>(shortVar.GetValue()); }},
        {"int written", &shortVar, [&] { shortVar.Set(5); }, [&] { return static_cast<long>(shortVar.GetValue()); }},
        {"long read", &longVar, [&] { Sim().SetVariable(3, "vLong", 5); longVar.Read(false, false); },
         [&] { return longVar.GetValue(); }},
        {"long written", &longVar, [&] { longVar.Set(5); }, [&] { return longVar.GetValue(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        { NTechnosoftValueOrder::NPoll before; } // told nothing
        c.learn();
        // Changes the simulated drive behind the variable's back. The three numbers tell the
        // outcomes apart: 5 would mean the message was dropped without a read, 3 that it was
        // believed, and 7 that the drive was read again.
        Sim().SetVariable(3, c.variable->GetName(), 7); // the drive moves on
        Counter counter;
        // Added only after the value was learned, so that a notice caused by Set isn't counted.
        c.variable->AddObserver(&counter);
        LogTail log(NLog::LOG_AUTOMATION);
        {
            // The message must arrive while a poll is open, as the poll is what lets its age be
            // judged. In the other tests SetFromEvent runs outside a poll and the message is taken
            // as it is.
            NTechnosoftValueOrder::NPoll poll;
            c.variable->SetFromEvent(3);
        }
        // The counter ends with this pass of the loop but the variable lives on into the next
        // case, so it must not keep a pointer to it.
        c.variable->RemoveObserver(&counter);
        EXPECT_EQ(c.held(), 7);
        EXPECT_EQ(counter.mCount, 1);
        // The match stops before the digits of the value and checks only that the event was logged
        // once for this variable.
        EXPECT_EQ(log.Count("[SWD] Technosoft Axis - Y: Event received for variable " + c.variable->GetName() +
                            " with value 0x"),
                  1u);
        EXPECT_EQ(log.Count(", maybe older than the value read: read again"), 1u);
    }
}

TEST_F(VariableTest, LongDriveMessageIsKeptAndToldNotWrittenBack)
{
    auto& variable = mMemory->GetLongVariable("vCount");
    Counter counter;
    variable.AddObserver(&counter);
    // The value came from the drive, so sending it back would be a needless bus call and could
    // overwrite a newer value there.
    variable.SetFromEvent(-3);
    EXPECT_EQ(variable.GetValue(), -3);
    EXPECT_EQ(counter.mCount, 1);
    EXPECT_EQ(Sim().CountCalls("TS_SetLongVariable"), 0);
}

TEST_F(VariableTest, TextsAndBits)
{
    auto& shortVar = mMemory->GetIntVariable("a");
    shortVar.SetFromEvent(5);
    EXPECT_EQ(shortVar.GetValueToString(), "0005");
    // 0xFFFB is -5 as a signed 16-bit number: 65531 - 65536. The text pads the digits to four and
    // puts the sign in front.
    shortVar.SetFromEvent(0xFFFB);
    EXPECT_EQ(shortVar.GetValueToString(), "-0005");
    // 3 is a value outside the named types, which must still give a text.
    EXPECT_EQ(NTechnosoftVariable::TypeToString(static_cast<NTechnosoftVariable::VAR_TYPE>(3)), "UNKNOWN");
    EXPECT_EQ(mMemory->GetFixedVariable("f").GetTypeToString(), "FIXED");

    // 0x00F0 has bits 4 to 7 set. Setting bit 3 adds 8 and gives 0x00F8; clearing it must leave
    // the other bits alone.
    shortVar.SetFromEvent(0x00F0);
    shortVar.SetBit(3, true);
    EXPECT_EQ(shortVar.GetValue(), 0x00F8);
    shortVar.SetBit(3, false);
    EXPECT_EQ(shortVar.GetValue(), 0x00F0);
    EXPECT_TRUE(shortVar.GetBit(7));
    EXPECT_FALSE(shortVar.GetBit(16)) << "no bits above 15";

    auto& longVar = mMemory->GetLongVariable("b");
    // -1 has every bit set, so bit 31 reads true, while an index past the width of the value gives
    // false instead of a shift that C++ leaves undefined.
    longVar.SetFromEvent(-1);
    EXPECT_TRUE(longVar.GetBit(31));
    EXPECT_FALSE(longVar.GetBit(64));
    EXPECT_EQ(Sim().CountCalls("TS_SetIntVariable") + Sim().CountCalls("TS_SetLongVariable"), 0)
        << "bits change the held value only";
}

} // namespace
