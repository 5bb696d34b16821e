#pragma once
// The laboratory host's side of a DCS link, played by a test over a file
// descriptor (a TCP socket or the master end of a pseudo-terminal).

#include "dcs/protocol/NDcsElement.h"
#include "dcs/protocol/NDcsPacket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

namespace dcstest {

class ScriptedHost {
public:
    explicit ScriptedHost(int fd) : mFd(fd) {}

    // Bytes until one whole FS..GS packet came (anything before FS kept out);
    // empty when the time is up first.
    // What came is looked at once more when the time is up: a host thread that
    // a busy machine let run only after its deadline still sees it.
    std::string ReadPacket(int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto fs = mPending.find(NDcsElement::mStartOfMessage);
            if (fs != std::string::npos) {
                const auto gs = mPending.find(NDcsElement::mEndOfMessage, fs);
                if (gs != std::string::npos) {
                    std::string packet = mPending.substr(fs, gs - fs + 1);
                    mPending.erase(0, gs + 1);
                    return packet;
                }
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                if (!TakeWhatIsThere()) {
                    return {};
                }
            } else if (!Fill(20)) {
                return {};
            }
        }
    }

    // The record lines of the next packet, CRC line left out.
    std::vector<std::string> ReadRecords(int timeoutMs = 5000)
    {
        const std::string framed = ReadPacket(timeoutMs);
        std::vector<std::string> lines;
        if (framed.empty()) {
            return lines;
        }
        NDcsPacket packet(framed);
        for (const auto& record : packet.GetRecords()) {
            lines.push_back(record->ToString());
        }
        return lines;
    }

    // One byte (an ACK or NAK answer); 0 when none came in time.
    char ReadByte(int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (mPending.empty() && std::chrono::steady_clock::now() < deadline) {
            if (!Fill(20)) {
                break;
            }
        }
        if (mPending.empty()) {
            TakeWhatIsThere();
        }
        if (mPending.empty()) {
            return 0;
        }
        const char c = mPending.front();
        mPending.erase(0, 1);
        return c;
    }

    // Everything that arrives within the time.
    std::string Drain(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!Fill(20)) {
                break;
            }
        }
        TakeWhatIsThere();
        std::string all;
        all.swap(mPending);
        return all;
    }

    void Send(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(mFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) {
                n = ::write(mFd, bytes.data() + done, bytes.size() - done);
            }
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    void SendByte(char c) { Send(std::string(1, c)); }

    // True once a read found the peer's end closed.
    bool PeerClosed() const { return mClosed; }

    static std::string Framed(std::initializer_list<const char*> records)
    {
        NDcsPacket packet;
        for (const char* text : records) {
            packet.addRecord(std::make_unique<NDcsRecord>(text));
        }
        return packet.toBinary(true);
    }

    // Sends a packet and returns the edger's answer byte.
    char Exchange(const std::string& framed)
    {
        Send(framed);
        return ReadByte();
    }

private:
    // False once the peer has closed its end.
    // Reads what has already come, without waiting; whether anything did.
    bool TakeWhatIsThere()
    {
        const std::size_t before = mPending.size();
        for (;;) {
            pollfd p{mFd, POLLIN, 0};
            if (mClosed || ::poll(&p, 1, 0) <= 0 || !Fill(0)) {
                break;
            }
        }
        return mPending.size() > before;
    }

    bool Fill(int waitMs)
    {
        pollfd p{mFd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) {
            return true;
        }
        char buffer[4096];
        const ssize_t n = ::read(mFd, buffer, sizeof buffer);
        if (n <= 0) {
            mClosed = true;
            return false;
        }
        mPending.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int mFd;
    std::string mPending;
    bool mClosed = false;
};

} // namespace dcstest
