#pragma once
// The small value record that every operator dialog carries for the HMI's
// cycle-control widget: four flags, two texts and two integers. The cycle
// itself never reads them; the widget keeps a pointer to the record it shows.
// A dialog record sets the third flag when it is built.

#include <cstdint>
#include <string>

struct CycleControlParams {
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    bool flag4 = false;
    std::string text1;
    std::string text2;
    int32_t integer1 = 0;
    int32_t integer2 = 0;

    bool operator==(const CycleControlParams&) const = default;
};
