#pragma once

class IoSystem;

// An I/O board of the machine: creates its chips and drivers, registers them
// with the I/O system and hands out the named signals.
class InterfaceBoard {
public:
    explicit InterfaceBoard(IoSystem* aIoSystem) : mIoSystem(aIoSystem) {}
    InterfaceBoard(const InterfaceBoard&) = delete;
    InterfaceBoard& operator=(const InterfaceBoard&) = delete;
    virtual ~InterfaceBoard() = default;

protected:
    IoSystem* mIoSystem;
};
