// What the simulated hardware is given from outside: the usual blank, the one
// the stand-in operator puts in where a job describes none, written
// "diameter,thickness,front,back" in ARVEX_SIM_BLANK (run.sh, tests).

#include "sim/hardware/NSimulatedHardware.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A surface's radius at the usual blank's index from its power (dioptres).
double Radius(double power)
{
    return 1000.0 * 0.53 / power;
}

TEST(SimulatedHardwareOptions, TheUsualBlankIsWrittenAsDiameterThicknessFrontBack)
{
    const struct {
        std::string text;
        std::optional<NSimBlankShape> blank; // diameter, front radius, back radius, thickness
    } cases[] = {
        {"70,3,6,-6", NSimulatedHardwareOptions::UsualBlank()},
        {" 65 , 2.5,4 ,-2", NSimBlankShape{65.0, Radius(4.0), Radius(2.0), 2.5}},
        // Plano front, convex back.
        {"60,4,0,1", NSimBlankShape{60.0, 0.0, -Radius(1.0), 4.0}},
        {"", std::nullopt},
        {"70,3,6", std::nullopt},
        {"70,3,6,-6,1", std::nullopt},
        {"70,3,6,-6,", std::nullopt},
        {"70,,6,-6", std::nullopt},
        {"70,3,six,-6", std::nullopt},
        {"70mm,3,6,-6", std::nullopt},
        {"nan,3,6,-6", std::nullopt},
        {"70,inf,6,-6", std::nullopt},
        {"1e999,3,6,-6", std::nullopt},
        // No blank the model can hold: too small, too thin, a surface more
        // curved than the blank is wide, faces crossing before the rim.
        {"5,3,6,-6", std::nullopt},
        {"70,0.1,6,-6", std::nullopt},
        {"70,3,40,-6", std::nullopt},
        {"70,1,0,12", std::nullopt},
        {std::string(200, '7'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<NSimBlankShape> blank = NSimulatedHardwareOptions::BlankFromText(c.text);
        ASSERT_EQ(blank.has_value(), c.blank.has_value());
        if (!blank)
            continue;
        EXPECT_DOUBLE_EQ(blank->mDiameter, c.blank->mDiameter);
        EXPECT_DOUBLE_EQ(blank->mCentreThickness, c.blank->mCentreThickness);
        EXPECT_NEAR(blank->mFrontRadius, c.blank->mFrontRadius, 1e-9);
        EXPECT_NEAR(blank->mBackRadius, c.blank->mBackRadius, 1e-9);
        EXPECT_EQ(blank->mDecentrationX, 0.0);
        EXPECT_EQ(blank->mDecentrationY, 0.0);
    }
}

TEST(SimulatedHardwareOptions, TheEnvironmentGivesTheUsualBlankOrWhyThereIsNone)
{
    const char* name = NSimulatedHardwareOptions::kBlankVariable;
    const char* before = std::getenv(name);
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;

    ::unsetenv(name);
    NSimulatedHardwareOptions options = NSimulatedHardwareOptions::FromEnvironment();
    EXPECT_DOUBLE_EQ(options.usualBlank.mDiameter, 70.0);
    EXPECT_TRUE(options.invalidBlank.empty());

    ::setenv(name, "65,2.5,4,-2", 1);
    options = NSimulatedHardwareOptions::FromEnvironment();
    EXPECT_DOUBLE_EQ(options.usualBlank.mDiameter, 65.0);
    EXPECT_DOUBLE_EQ(options.usualBlank.mCentreThickness, 2.5);
    EXPECT_TRUE(options.invalidBlank.empty());

    // Kept as given (cut to a line's length), for the start-up to refuse it.
    ::setenv(name, "70,3", 1);
    options = NSimulatedHardwareOptions::FromEnvironment();
    EXPECT_EQ(options.invalidBlank, "70,3");
    EXPECT_DOUBLE_EQ(options.usualBlank.mDiameter, 70.0);
    ::setenv(name, std::string(500, 'x').c_str(), 1);
    EXPECT_EQ(NSimulatedHardwareOptions::FromEnvironment().invalidBlank, std::string(100, 'x'));

    if (kept)
        ::setenv(name, kept->c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace
