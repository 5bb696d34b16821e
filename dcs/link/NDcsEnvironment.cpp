/*
 * Fills the lists of trace formats and DEF labels and prints the three mode numbers; the add
 * methods only append, so offers keep the order of the calls.
 */
#include "dcs/link/NDcsEnvironment.h"

#include <iostream>

void NDcsEnvironment::AddTrcfmt(std::uint32_t format, std::uint32_t numberOfPoints, char spacing, char side)
{
    NDcsTrcfmtStruct offer;
    offer.mFormat = format;
    offer.mNumberOfPoints = numberOfPoints;
    offer.mSpacing = spacing;
    offer.mSide = side;
    mTrcfmts.push_back(offer);
}

void NDcsEnvironment::AddDef(const std::string& label)
{
    mDefs.push_back(label);
}

void NDcsEnvironment::AddDef(const std::vector<std::string>& labels)
{
    // Labels already listed stay in front, and duplicates are kept.
    mDefs.insert(mDefs.end(), labels.begin(), labels.end());
}

void NDcsEnvironment::DebugPrint() const
{
    std::cout << " DCSEnvironment " << std::endl
              << "ConnectionType = " << mConnectionType << std::endl
              << "mINitType = " << mINitType << std::endl
              << "mRollType = " << mRollType << std::endl;
}
