/*
 * Drives three motor-driver state machines through pin objects and checks what reaches the pins. A
 * test sets a speed, direction or requested state, runs passes over the levels, then reads the
 * driver's state and the pin values. A requested state takes effect in a pass, while a new speed
 * can reach the PWM output within the call itself, so the order of calls and passes matters.
 */
#include "PlcTestSupport.h"

#include "plc/src/hardware/A3959.h"
#include "plc/src/hardware/DRV8256.h"
#include "plc/src/hardware/DRV8840.h"

namespace {

// The chuck's wiring: PWM enable (reversed), phase, sleep (reversed), fault.
struct ChuckWiring {
    PwmOutput enablePwm{"pwm[1]", nullptr, 1, 152, 150};
    DigitalIO phase{"dio[4]", nullptr};
    DigitalIO sleep{"dio[3]", nullptr};
    DigitalIO fault{"dio[1]", nullptr};
    // Declared last because members are built in declaration order and the driver takes the
    // addresses of the pins above.
    DRV8256 driver{"chuck", &enablePwm, &phase, &sleep, &fault, nullptr};
    ChuckWiring() {
        enablePwm.SetReverse(true);
        sleep.SetReverse(true);
        fault.Hardware_SetState(true);  // no fault
    }
};

// Steps through the levels singly, because READY is seen only between the first level and the
// second; after a full pass the driver is already OFF.
TEST(DRV8256, StartsOffWithItsOutputsOff) {
    ChuckWiring w;
    EXPECT_EQ(w.driver.GetStateMachineName(), "drv8256@chuck");
    w.driver.TryExecuteState(StateMachine::LEVEL_IO_READ);
    EXPECT_EQ(w.driver.GetCurrentState(), "READY");
    EXPECT_TRUE(w.phase.IsAnOutput());
    EXPECT_TRUE(w.sleep.IsAnOutput());
    EXPECT_TRUE(w.fault.IsAnInput());
    w.driver.TryExecuteState(StateMachine::LEVEL_IO_AFTER_READ);
    EXPECT_EQ(w.driver.GetCurrentState(), "OFF");
    EXPECT_EQ(w.driver.GetRequestedState(), "OFF");
    EXPECT_EQ(w.enablePwm.GetValue(), 0);
    EXPECT_EQ(w.enablePwm.Hardware_GetValue(), 255);  // reversed: 0 % duty
    EXPECT_TRUE(w.sleep.Get());                        // awake
    EXPECT_DOUBLE_EQ(w.driver.GetSpeedPercent(), 0.0);
}

TEST(DRV8256, OnCarriesTheSpeedAndOffStopsIt) {
    ChuckWiring w;
    RunPass({&w.driver});
    // 60 % of 255 is 153. No pass runs before the check, so this call alone must write the output,
    // even with the driver still OFF.
    w.driver.SetSpeedPercent(60);
    EXPECT_EQ(w.enablePwm.GetValue(), 153);  // set at once
    w.driver.SetRequestedState("ON");
    RunPass({&w.driver});
    EXPECT_EQ(w.driver.GetCurrentState(), "ON");
    EXPECT_EQ(w.enablePwm.GetValue(), 153);
    EXPECT_TRUE(w.sleep.Get());
    w.driver.SetDirectionForward(false);
    RunPass({&w.driver});
    EXPECT_FALSE(w.phase.Get());
    // Going from ON to OFF also clears the stored speed, unlike the DRV8840 below, which keeps it.
    w.driver.SetRequestedState("OFF");
    RunPass({&w.driver});
    EXPECT_EQ(w.driver.GetCurrentState(), "OFF");
    EXPECT_EQ(w.enablePwm.GetValue(), 0);
    EXPECT_DOUBLE_EQ(w.driver.GetSpeedPercent(), 0.0);
}

TEST(DRV8256, ASpeedSetWhileOffDoesNotStartTheMotor) {
    ChuckWiring w;
    RunPass({&w.driver});
    w.driver.SetSpeedPercent(40);
    // The pass in OFF pulls the output back to 0 but the 40 % is remembered: after the ON request
    // the next pass writes 0.4 * 255 = 102.
    RunPass({&w.driver});
    EXPECT_EQ(w.driver.GetCurrentState(), "OFF");
    EXPECT_EQ(w.enablePwm.GetValue(), 0);
    w.driver.SetRequestedState("ON");
    RunPass({&w.driver});
    EXPECT_EQ(w.enablePwm.GetValue(), 102);
}

TEST(DRV8256, FaultGoesToErrorWithOutputsOffAndRecoversToTheRequestedState) {
    ChuckWiring w;
    RunPass({&w.driver});
    w.driver.SetSpeedPercent(60);
    w.driver.SetRequestedState("ON");
    RunPass({&w.driver});
    // The fault input is active low. The request stays ON throughout, and that is the state the
    // driver returns to once the line is high again.
    w.fault.Hardware_SetState(false);
    RunPass({&w.driver});
    EXPECT_EQ(w.driver.GetCurrentState(), "ERROR");
    EXPECT_EQ(w.driver.GetLastError(), "DRV8256: Motor fault detected!");
    EXPECT_TRUE(w.driver.IsOnError());
    EXPECT_DOUBLE_EQ(w.driver.GetSpeedPercent(), 0.0);
    EXPECT_EQ(w.enablePwm.GetValue(), 0);
    EXPECT_FALSE(w.sleep.Get());  // asleep
    w.fault.Hardware_SetState(true);
    RunPass({&w.driver});
    EXPECT_EQ(w.driver.GetCurrentState(), "ON");
    EXPECT_FALSE(w.driver.IsOnError());
    EXPECT_EQ(w.enablePwm.GetValue(), 0);  // until a new speed is set
    // 50 % of 255 is 127.5; the fraction is cut off, giving 127.
    w.driver.SetSpeedPercent(50);
    RunPass({&w.driver});
    EXPECT_EQ(w.enablePwm.GetValue(), 127);
}

TEST(DRV8256, StopSwitchesOffAndReportsStopAndBadRequestsAreRefused) {
    ChuckWiring w;
    RunPass({&w.driver});
    w.driver.SetRequestedState("STOP");
    RunPass({&w.driver});
    EXPECT_EQ(w.driver.GetCurrentState(), "STOP");
    // An unknown state name is not ignored: the next pass ends in ERROR, with the accepted names
    // in the message.
    w.driver.SetRequestedState("OPEN");
    RunPass({&w.driver});
    EXPECT_EQ(w.driver.GetCurrentState(), "ERROR");
    EXPECT_EQ(w.driver.GetLastError(), "Allowed requested states are: READY ON OFF STOP");
}

TEST(DRV8840, OffKeepsTheSpeedAndStopClearsIt) {
    DigitalIO enable("en", nullptr), phase("ph", nullptr), sleep("sl", nullptr), fault("nf", nullptr);
    AnalogOutput speed("ref", nullptr);
    // A low line would be read as a fault in the first pass, so it is raised beforehand.
    fault.Hardware_SetState(true);
    DRV8840 driver("x", &enable, &phase, &sleep, &fault, &speed);
    RunPass({&driver});
    EXPECT_EQ(driver.GetCurrentState(), "OFF");
    driver.SetSpeedPercent(50);
    driver.SetRequestedState("ON");
    RunPass({&driver});
    EXPECT_TRUE(enable.Get());
    EXPECT_EQ(speed.GetValue(), 127);
    driver.SetRequestedState("OFF");
    RunPass({&driver});
    EXPECT_FALSE(enable.Get());
    EXPECT_DOUBLE_EQ(driver.GetSpeedPercent(), 50.0);
    driver.SetRequestedState("STOP");
    RunPass({&driver});
    EXPECT_EQ(driver.GetCurrentState(), "STOP");
    EXPECT_DOUBLE_EQ(driver.GetSpeedPercent(), 0.0);
    // The fault comes while the driver rests in STOP, so detection must not depend on the motor
    // running.
    fault.Hardware_SetState(false);
    RunPass({&driver});
    EXPECT_EQ(driver.GetLastError(), "DRV8840: Motor fault detected!");
    EXPECT_FALSE(enable.Get());
}

TEST(A3959, PwmEnableFollowsTheSpeedAtOnce) {
    DigitalIO phase("dio[10]", nullptr);
    PwmOutput pwm("pwm[1]", nullptr, 1, 152, 150);
    AnalogOutput ref("analogOutput", nullptr);
    A3959 driver("drillUpDown", &phase, &pwm, &ref);
    EXPECT_TRUE(driver.ValueExist("speedPercent"));
    EXPECT_FALSE(driver.ValueExist("enable"));
    RunPass({&driver});
    EXPECT_EQ(driver.GetCurrentState(), "OFF");
    // 0.01 and 0.02 bracket the point from which a speed counts as enabled. Neither a pass nor an
    // ON request follows, so the setter alone must change the output.
    driver.SetSpeedPercent(0.01);
    EXPECT_FALSE(driver.IsEnabled());
    EXPECT_EQ(pwm.GetValue(), 0);
    driver.SetSpeedPercent(0.02);
    EXPECT_TRUE(driver.IsEnabled());
    driver.SetSpeedPercent(40);
    EXPECT_EQ(pwm.GetValue(), 102);
}

TEST(A3959, DoorDriverSwitchesOnWithItsCurrentLimit) {
    DigitalIO phase("dio[13]", nullptr), enable("dio[14]", nullptr);
    AnalogOutput ref("analogOutput", nullptr);
    // The current limit is scaled to this maximum: 25 % of 4095 is 1023.75, cut to 1023.
    ref.SetMaxValue(4095);
    enable.SetReverse(true);
    A3959 driver("doorOpenClose", &phase, &enable, &ref);
    EXPECT_EQ(driver.GetStateMachineName(), "A3959@doorOpenClose");
    // The type of the enable pin decides what is published: a DigitalIO gives "enable", a
    // PwmOutput gives "speedPercent".
    EXPECT_TRUE(driver.ValueExist("enable"));
    EXPECT_FALSE(driver.ValueExist("speedPercent"));
    RunPass({&driver});
    EXPECT_FALSE(enable.Get());
    EXPECT_TRUE(enable.Hardware_GetState());
    driver.SetMaxCurrrentPercent(25);
    driver.SetDirectionForward(false);
    driver.SetRequestedState("ON");
    RunPass({&driver});
    EXPECT_EQ(driver.GetCurrentState(), "ON");
    EXPECT_TRUE(enable.Get());
    EXPECT_EQ(ref.GetValue(), 1023);
    EXPECT_FALSE(phase.Get());
    driver.SetRequestedState("STOP");
    RunPass({&driver});
    EXPECT_EQ(driver.GetCurrentState(), "STOP");
    EXPECT_FALSE(enable.Get());
    EXPECT_EQ(ref.GetValue(), 0);
}

}  // namespace
