#pragma once
// Common frame of the records that carry one job element per record with an
// eye code in value 0 ("R" right, "L" left, "B" right with its mirror image on
// the left): reading every record of the label in packet order, and writing
// the mirrored pairs first ("B"), then the unpaired right and left elements.
//
// Derived supplies:
//   Derived(const std::string& text)                    a record from a line
//   Derived(label, eye code, const Element&)            a record from one element
//   static int Count(const Set&)
//   static const Element& At(const Set&, int index)
//   static bool IsMirror(const Set& right, int i, const Set& left, int j)
//   void Apply(char eye, Set* right, Set* left)         one record into the sets

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/records/NDcsRecordChiral.h"
#include "dcs/protocol/records/NDcsRecordCustom.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

template <class Derived, class Set>
class NDcsListRecord : public NDcsRecordNonChiral {
public:
    using Pairs = std::vector<std::pair<int, int>>;

    explicit NDcsListRecord(const std::string& text) : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, text) {}

    // Every mirrored (right index, left index) pair, right elements outermost.
    static void FindMatchingSegments(Pairs& pairs, const Set& right, const Set& left)
    {
        for (int i = 0; i < Derived::Count(right); ++i) {
            for (int j = 0; j < Derived::Count(left); ++j) {
                if (Derived::IsMirror(right, i, left, j)) {
                    pairs.emplace_back(i, j);
                }
            }
        }
    }

    void ProcessMatchingSegments(const Pairs& pairs, NDcsPacket* packet, const Set& right) const
    {
        for (const auto& pair : pairs) {
            packet->addRecord(std::make_unique<Derived>(Label(), "B", Derived::At(right, pair.first)));
        }
    }

    void ProcessRightSegments(const Pairs& pairs, NDcsPacket* packet, const Set& right) const
    {
        for (int i = 0; i < Derived::Count(right); ++i) {
            if (NeedToProcess(pairs, i, -1)) {
                packet->addRecord(std::make_unique<Derived>(Label(), "R", Derived::At(right, i)));
            }
        }
    }

    void ProcessLeftSegments(const Pairs& pairs, NDcsPacket* packet, const Set& left) const
    {
        for (int j = 0; j < Derived::Count(left); ++j) {
            if (NeedToProcess(pairs, -1, j)) {
                packet->addRecord(std::make_unique<Derived>(Label(), "L", Derived::At(left, j)));
            }
        }
    }

    // False when a pair already holds the right index (first) or the left index (second).
    static bool NeedToProcess(const Pairs& pairs, int right, int left)
    {
        for (const auto& pair : pairs) {
            if ((right >= 0 && pair.first == right) || (left >= 0 && pair.second == left)) {
                return false;
            }
        }
        return true;
    }

    // One found record into the sets by its eye code; other codes are skipped.
    static void Parse(const NDcsRecord* found, Derived* record, Set* right, Set* left)
    {
        if (!found->HasValue(0)) {
            return;
        }
        const char eye = found->GetValue(0)->GetChar();
        if (eye == 'R' || eye == 'L' || eye == 'B') {
            record->Apply(eye, right, left);
        }
    }

    // Packet reading form: every record with this label, in packet order.
    void Parse(NDcsPacket* packet, Set* right, Set* left)
    {
        if (!packet) {
            return;
        }
        const std::string label = Label();
        for (const NDcsRecord* found = packet->findRecord(label); found; found = packet->findRecord(label, found)) {
            Derived record(NDcsCustom::LineOf(*found));
            Parse(found, &record, right, left);
        }
    }

    // Packet writing form: "B" records, then "R", then "L". Both sets are needed.
    void Parse(NDcsPacket* packet, const Set* right, const Set* left)
    {
        if (!packet || !right || !left) {
            return;
        }
        Pairs pairs;
        FindMatchingSegments(pairs, *right, *left);
        ProcessMatchingSegments(pairs, packet, *right);
        ProcessRightSegments(pairs, packet, *right);
        ProcessLeftSegments(pairs, packet, *left);
    }

protected:
    std::string Label() const { return mLabel ? mLabel->Get() : std::string(); }
    void Add(const std::string& text) { AddValue(std::make_unique<NDcsFieldValue>(text)); }
};
