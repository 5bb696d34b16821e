#pragma once
// Support of the generated readFresh(): reading a message into a structure
// that still holds an earlier one, with the result a default-constructed
// structure would get from read(). A receiver of a stream of pages keeps one
// structure: its strings keep their room, its list elements and the
// structures it holds by pointer are read again where they are, and nothing
// is built or destroyed for what the next message holds again.
//
// The starting state of every member is that of a default object (of the
// member's parent: a parent may give a member other defaults than the
// member's own type does); HmiFresh<T>() is the default T, made once.

#include <cstdint>
#include <string>
#include <vector>

template <class T>
class HmiBox;

template <class T>
const T& HmiFresh()
{
    static const T fresh;
    return fresh;
}

// Where an element of a list starts: a default element.
template <class T>
const T& HmiFreshElement(const std::vector<T>&)
{
    return HmiFresh<T>();
}

// Where a structure held by pointer starts: what its parent's default holds,
// a default structure when that holds none (read() makes a default one).
template <class T>
const T& HmiFreshHeld(const HmiBox<T>& held)
{
    return held ? *held : HmiFresh<T>();
}

// A member that did not arrive takes its starting value. A text that holds
// it already is left as it is.
template <class T>
void HmiSettle(T& member, const T& fresh)
{
    member = fresh;
}

inline void HmiSettle(std::string& member, const std::string& fresh)
{
    if (member.size() != fresh.size() || member.compare(fresh) != 0)
        member = fresh;
}

// A list about to receive size elements: the elements it has are read again
// in place. One that must grow beyond its room starts empty, so that the old
// elements are not copied into the new room only to be read over.
template <class T>
void HmiResizeForReading(std::vector<T>& list, uint32_t size)
{
    if (size > list.capacity())
        list.clear();
    list.resize(size);
}
