#pragma once
// Shared pieces of the packet/job conversion tests: a readable text of any
// job parameter and a complete job packet as the laboratory host sends it.

#include "dcs/protocol/NDcsPacket.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "nutils/param/NAngleParam.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NListParam.h"
#include "nutils/param/NStringParam.h"

namespace dcstest {

// "<empty>", a number as %g (angles in degrees), a boolean as 1/0, a list as
// "#id", a text as itself.
inline std::string Text(const NUtils::NParam& parameter)
{
    if (parameter.IsEmpty()) {
        return "<empty>";
    }
    char text[64];
    if (const auto* angle = dynamic_cast<const NUtils::NAngleParam*>(&parameter)) {
        std::snprintf(text, sizeof text, "%g", angle->GetDegrees());
        return text;
    }
    if (const auto* number = dynamic_cast<const NUtils::NDoubleParam*>(&parameter)) {
        std::snprintf(text, sizeof text, "%g", number->GetValue());
        return text;
    }
    if (const auto* integer = dynamic_cast<const NUtils::NIntParam*>(&parameter)) {
        return std::to_string(integer->GetValue());
    }
    if (const auto* boolean = dynamic_cast<const NUtils::NBoolParam*>(&parameter)) {
        return boolean->GetValue() ? "1" : "0";
    }
    if (const auto* list = dynamic_cast<const NUtils::NListParam*>(&parameter)) {
        return "#" + std::to_string(list->GetId());
    }
    if (const auto* string = dynamic_cast<const NUtils::NStringParam*>(&parameter)) {
        return string->GetValue();
    }
    return parameter.ToString();
}

// A closed outline of `count` evenly spaced radii in hundredths of a millimetre.
inline std::vector<int> OvalRadii(unsigned count, double a, double b)
{
    std::vector<int> radii;
    for (unsigned i = 0; i < count; ++i) {
        const double t = 2.0 * M_PI * i / count;
        const double x = a * std::cos(t);
        const double y = b * std::sin(t);
        radii.push_back(static_cast<int>(std::lround(std::hypot(x, y) * 100.0)));
    }
    return radii;
}

// A full job: frame, lens data of both eyes, edge finish, drills, edge
// styles and one trace per eye.
inline NDcsPacket FullJobPacket(unsigned tracePoints)
{
    NDcsPacket packet(
        "JOB=J-1042\r\nSTATUS=0\r\nDO=B\r\nREM=rush\r\nFMFR=Acme\r\nFRAM=Air 2\r\nEYESIZ=52\r\nDBL=18\r\n"
        "FUPC=0012345\r\nETYP=2\r\nFTYP=3\r\nFCRV=4.25\r\nGWIDTH=0.6;0.6\r\nGDEPTH=0.3;0.3\r\n"
        "_BEVEL=R;1;0;18000\r\n_BEVEL=R;2;18000;36000\r\n"
        "LMFR=Zeiss\r\nLNAM=Clear;Clear Plus\r\nLTYPE=PR;SV\r\nLIND=1.6;1.6\r\nAR=1\r\nCPID=4\r\nPOLAR=0\r\n"
        "GRADIENT=0\r\nTINT=GRAY\r\nFRNT=4.5;4.75\r\nGBASE=6;6.25\r\nGCROS=7;7.5\r\nAX=90;45\r\nPRVM=1;0.5\r\n"
        "PRVA=180;270\r\nCTHICK=2.5;2.6\r\nDIA=65;70\r\nCRIB=60;62\r\nSPH=-2.25;-1.5\r\nCYL=-0.5;-0.75\r\n"
        "BEVP=7;7\r\nBEVM=0;0\r\nBEVC=5;5.5\r\nSHLFP=1;1\r\nSHLFM=0.3;0.3\r\nSHLFC=4;4\r\nPOLISH=1\r\n"
        "FPINB=0.5;0.7\r\nPINB=0.4;0\r\nBSIZ=0;0\r\nCSIZ=0;0\r\nLMATTYPE=2;2\r\nLMATID=11;12\r\n"
        "IPD=31.5;32\r\nNPD=30;30.5\r\nOCHT=22;22.5\r\nSEGHT=18;18.5\r\nSWIDTH=28;28\r\nBCOCIN=1;1.1\r\n"
        "BCOCUP=2;2.1\r\nFBOCIN=3;3.1\r\nFBOCUP=4;4.1\r\nFBERIN=5;5.1\r\nFBERUP=6;6.1\r\nFBSGIN=7;7.1\r\n"
        "FBSGUP=8;8.1\r\nSGOCIN=9;9.1\r\nSGOCUP=10;10.1\r\nTIND=1.5;1.6\r\n"
        "DRILLE=B;C;20;3;1.2;20;3;0;1;F;0;;;;;;0\r\nDRILLE=R;C;-22;-2;1.4;-19;-2;0;2;F;0;;;;;;0\r\n");
    const std::vector<int> right = OvalRadii(tracePoints, 25.0, 17.5);
    const std::vector<int> left = OvalRadii(tracePoints, 25.5, 18.0);
    packet.addShape("R", tracePoints, right.data(), nullptr);
    packet.addShape("L", tracePoints, left.data(), nullptr);
    return packet;
}

} // namespace dcstest
