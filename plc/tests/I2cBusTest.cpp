/*
 * Runs the OrangePi I2C bus class and the device wrapper against a simulator that stands in for
 * the device file. A test adds chip models at addresses, connects the bus, issues transfers, then
 * compares the returned bytes, the exception text and the simulator's transaction log. The bus has
 * to be connected before a transfer. A transfer the chip does not answer leaves it connected,
 * while a failed slave selection disconnects it. Connecting prints to stdout, so the output is
 * captured, either to check it or to drop it.
 */
#include "plc/src/i2c/I2cBus_OrangePi.h"
#include "plc/src/i2c/I2cDevice.h"
#include "plc/src/i2c/I2cException.h"
#include "plc/src/i2c/I2cSimulator.h"
#include "plc/src/i2c/SimulatedChips.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

struct SimBus {
    I2cSimulator* sim;
    I2cBus_OrangePi bus;
    SimBus() : SimBus(std::make_unique<I2cSimulator>()) {}
    // The bus owns the simulator and sim is a plain pointer to the same object, valid as long as
    // the bus lives. Members are initialised in declaration order, so sim has to stay declared
    // before bus: otherwise s could already be empty when s.get() is read.
    explicit SimBus(std::unique_ptr<I2cSimulator> s) : sim(s.get()), bus("/dev/i2c-gpio", std::move(s)) {}
};

// Turns the outcome of a call into text, so that one comparison checks both that an I2cException
// came and what it says. A call that succeeds gives "(no exception)", which differs from the
// messages expected here; an exception of another type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const I2cException& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(I2cBus, ConnectOpensTheDeviceOnceAndPrintsItsProgress) {
    SimBus s;
    EXPECT_FALSE(s.bus.IsConnected());
    testing::internal::CaptureStdout();
    s.bus.Connect();
    // The second call finds the bus open: it neither prints nor opens again, or the text and the
    // open count below would double.
    s.bus.Connect();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening I2c bus\nDone\n");
    EXPECT_TRUE(s.bus.IsConnected());
    EXPECT_EQ(s.sim->GetOpenCount(), 1);
}

TEST(I2cBus, OpenFailureNamesPathAndErrnoAndLeavesBusClosed) {
    SimBus s;
    // ENOENT is 2 on Linux. The number after "return code" is this errno, not the -1 that open()
    // returns.
    s.sim->SetOpenFailure(ENOENT);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ErrorOf([&] { s.bus.Connect(); }), "Unable to open the i2c bus: /dev/i2c-gpio return code = 2");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening I2c bus\nError\n");
    EXPECT_FALSE(s.bus.IsConnected());
}

TEST(I2cBus, RealDeviceAccessReportsAMissingDeviceFile) {
    // Without a simulator argument the bus goes to the real file system, where the missing path
    // gives the same errno 2.
    I2cBus_OrangePi bus("/nonexistent/i2c-gpio");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ErrorOf([&] { bus.Connect(); }), "Unable to open the i2c bus: /nonexistent/i2c-gpio return code = 2");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(bus.IsConnected());
}

TEST(I2cBus, TransferBeforeConnectFailsWithoutTouchingTheDevice) {
    SimBus s;
    // The chip is present, so the error can only come from the missing Connect. The open count of
    // 0 shows that a transfer does not connect by itself.
    s.sim->AddChip<SimPCA9557>(0x19);
    EXPECT_EQ(ErrorOf([&] { s.bus.ReadRegisterByte(0x19, 0); }), "I2C bus not opened.");
    EXPECT_TRUE(s.sim->GetLog().empty());
    EXPECT_EQ(s.sim->GetOpenCount(), 0);
}

TEST(I2cBus, EachTransferOfAnAbsentChipFailsWithItsOwnMessageAndKeepsTheBus) {
    SimBus s;
    testing::internal::CaptureStdout();
    s.bus.Connect();
    unsigned char buf[2] = {1, 2};
    // No chip is added at 0x30, so nothing acknowledges there. The two Read overloads share one
    // message and so do the two Write overloads; each register transfer has its own.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { s.bus.Read(0x30, 2); }, "Unable to read from the device"},
        {[&] { s.bus.Read(0x30, buf, 2); }, "Unable to read from the device"},
        {[&] { s.bus.Write(0x30, std::string("ab")); }, "Unable to write to the device"},
        {[&] { s.bus.Write(0x30, buf, 2); }, "Unable to write to the device"},
        {[&] { s.bus.ReadRegisterByte(0x30, 1); }, "Unable to read a register byte."},
        {[&] { s.bus.WriteRegisterByte(0x30, 1, 2); }, "Unable to write a byte to a i2c register."},
        {[&] { s.bus.ReadRegisterWord(0x30, 1); }, "Unable to read a register word."},
        {[&] { s.bus.WriteRegisterWord(0x30, 1, 2); }, "Unable to write a word to a i2c register."},
    };
    for (const auto& [call, message] : cases) {
        EXPECT_EQ(ErrorOf(call), message);
        // The cases share one connection, so each failure must leave the bus usable for the next.
        EXPECT_TRUE(s.bus.IsConnected());
    }
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR to write on device 0x30 duration: "),
              std::string::npos);
}

TEST(I2cBus, FailedSlaveSelectionClosesTheDescriptorAndDisconnects) {
    SimBus s;
    s.sim->AddChip<SimPCA9557>(0x19);
    testing::internal::CaptureStdout();
    s.bus.Connect();
    // Just one selection fails, so the reconnection further down can succeed.
    s.sim->FailNextSelects(1);
    EXPECT_EQ(ErrorOf([&] { s.bus.ReadRegisterByte(0x19, 0); }), "Unable to select the device id#0x19");
    EXPECT_FALSE(s.bus.IsConnected());
    EXPECT_EQ(s.sim->GetOpenDescriptors(), 0u);
    EXPECT_EQ(ErrorOf([&] { s.bus.ReadRegisterByte(0x19, 0); }), "I2C bus not opened.");
    I2cDevice dev(&s.bus, 0x19);
    // Init opens the closed bus again. The open count goes from 1 to 2 while one descriptor stays
    // open, so the descriptor of the failed selection was closed and not leaked.
    dev.Init();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.sim->GetOpenCount(), 2);
    EXPECT_EQ(s.sim->GetOpenDescriptors(), 1u);
    EXPECT_NO_THROW(dev.ReadRegisterByte(0));
}

TEST(I2cBus, StringReadIsLimitedTo32Bytes) {
    SimBus s;
    s.sim->AddChip<SimPCF8575>(0x20);
    testing::internal::CaptureStdout();
    s.bus.Connect();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.bus.Read(0x20, 32).size(), 32u);
    // The accepted 32-byte read is in the log. Clearing it lets the empty log below show that 33
    // bytes are refused before anything reaches the chip.
    s.sim->ClearLog();
    EXPECT_EQ(ErrorOf([&] { s.bus.Read(0x20, 33); }), "Reading too many bytes");
    EXPECT_TRUE(s.sim->GetLog().empty());
}

TEST(I2cBus, TimedWritePrintsItsDurationOnlyForTheReferenceDac) {
    SimBus s;
    s.sim->AddChip<SimDAC121C081>(0x0E);
    s.sim->AddChip<SimPCF8575>(0x20);
    testing::internal::CaptureStdout();
    s.bus.Connect();
    testing::internal::GetCapturedStdout();
    const unsigned char frame[2] = {0x01, 0x00};
    testing::internal::CaptureStdout();
    s.bus.Write(0x20, frame, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    // Two writes in a row let the second search check the end of a line: " ms", a newline, then
    // the next message. The duration itself varies and is not compared.
    s.bus.Write(0x0E, frame, 2);
    s.bus.Write(0x0E, frame, 2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Wrote to device 0x0E duration: "), 0u);
    EXPECT_NE(out.find(" ms\nWrote to device 0x0E duration: "), std::string::npos);
    testing::internal::CaptureStdout();
    // A failed write prints its duration for this address too, although a successful one printed
    // nothing.
    s.sim->SetNack(0x20, true);
    EXPECT_EQ(ErrorOf([&] { s.bus.Write(0x20, frame, 2); }), "Unable to write to the device");
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("ERROR to write on device 0x20 duration: "), 0u);
}

TEST(I2cBus, RegisterTransfersAreSingleSmbusTransactions) {
    SimBus s;
    auto& stepper = s.sim->AddChip<SimStepperBoard>(0x43);
    testing::internal::CaptureStdout();
    s.bus.Connect();
    testing::internal::GetCapturedStdout();
    s.bus.WriteRegisterByte(0x43, 2, 0x2C);
    // The word travels low byte first, 64 then 80. The board takes the top bit as the sign and the
    // rest as the magnitude: 0x8064 is minus 0x64, so -100. Read as two's complement it would be
    // -32668.
    s.bus.WriteRegisterWord(0x43, 4, 0x8064);
    EXPECT_EQ(s.bus.ReadRegisterWord(0x43, 4), 0x8064);
    EXPECT_EQ(s.bus.ReadRegisterByte(0x43, 2), 0x2C);
    EXPECT_EQ(stepper.GetTargetPosition(), -100);
    EXPECT_EQ(s.sim->GetLogText(),
              "0x43 wb 02 2c\n"
              "0x43 ww 04 64 80\n"
              "0x43 rw 04 -> 64 80\n"
              "0x43 rb 02 -> 2c\n");
}

TEST(I2cBus, InjectedFaultsFailTheTransferAndAreLogged) {
    SimBus s;
    s.sim->AddChip<SimPCA9557>(0x19);
    testing::internal::CaptureStdout();
    s.bus.Connect();
    testing::internal::GetCapturedStdout();
    // The fault is used up by one transfer, so the same read succeeds right after it.
    s.sim->FailNextTransfers(0x19, 1, ETIMEDOUT);
    EXPECT_EQ(ErrorOf([&] { s.bus.ReadRegisterByte(0x19, 3); }), "Unable to read a register byte.");
    EXPECT_EQ(s.bus.ReadRegisterByte(0x19, 3), 0xFF);
    s.sim->SetRegisterNack(0x19, 1, true);
    EXPECT_EQ(ErrorOf([&] { s.bus.WriteRegisterByte(0x19, 1, 5); }), "Unable to write a byte to a i2c register.");
    // Bit 0 of register 3 is held low, which turns the 0xFF read before into 0xFE. The transfer
    // itself succeeds, so the bus reports no error.
    s.sim->SetStuckBit(0x19, 3, 0, false);
    EXPECT_EQ(s.bus.ReadRegisterByte(0x19, 3), 0xFE);
    EXPECT_EQ(s.sim->GetLogText(),
              "0x19 rb 03 TIMEOUT\n"
              "0x19 rb 03 -> ff\n"
              "0x19 wb 01 05 NACK\n"
              "0x19 rb 03 -> fe\n");
}

TEST(I2cBus, ScanFindsTheAnsweringChipsUpToTheLastAddress) {
    SimBus s;
    s.sim->AddChip<SimPCA9557>(0x19);
    s.sim->AddChip<SimDAC121C081>(0x7F);
    testing::internal::CaptureStdout();
    s.bus.Connect();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.bus.ScanBus(0x10, 0x20), std::vector<unsigned char>{0x19});
    // Seven-bit addresses end at 0x7F, so an upper bound of 0xFF adds no further hits. A range
    // whose start lies above its end gives an empty list.
    EXPECT_EQ(s.bus.ScanBus(0x70, 0xFF), std::vector<unsigned char>{0x7F});
    EXPECT_TRUE(s.bus.ScanBus(0x20, 0x10).empty());
}

TEST(I2cDevice, FormatsAddressesAsTwoLowerCaseHexDigits) {
    // The padding zero keeps two digits: 14 is "0x0e", not "0xe". The timed write message above
    // shows the same address as 0x0E, so the two spellings must not be mixed when matching text.
    EXPECT_EQ(I2cDevice::IntToHex(14), "0x0e");
    EXPECT_EQ(I2cDevice::IntToHex(99), "0x63");
    EXPECT_EQ(I2cBus_OrangePi::IntToHex(0x1a), "0x1a");
}

}  // namespace

namespace {

// A daemon on the simulated bus runs for hours: the bus keeps the latest
// transfers only, oldest dropped first, however many there were.
TEST(I2cBus, TheSimulatedBusKeepsOnlyItsLatestTransfers) {
    SimBus s;
    s.sim->AddChip<SimPCA9557>(0x19);
    testing::internal::CaptureStdout();
    s.bus.Connect();
    testing::internal::GetCapturedStdout();
    // With a limit of 10 this would be 37 writes, numbered 0 to 36, of which 27 to 36 remain. The
    // last kept is transfers - 1 and the first is transfers - kMaxLogged, both cut to the byte
    // that was written.
    const std::size_t transfers = 3 * I2cSimulator::kMaxLogged + 7;
    for (std::size_t i = 0; i < transfers; ++i)
        s.bus.WriteRegisterByte(0x19, 1, static_cast<uint8_t>(i & 0xFF));
    ASSERT_EQ(s.sim->GetLog().size(), I2cSimulator::kMaxLogged);
    EXPECT_EQ(s.sim->GetLog().back().bytes, std::vector<uint8_t>{static_cast<uint8_t>((transfers - 1) & 0xFF)});
    EXPECT_EQ(s.sim->GetLog().front().bytes,
              std::vector<uint8_t>{static_cast<uint8_t>((transfers - I2cSimulator::kMaxLogged) & 0xFF)});
}

} // namespace
