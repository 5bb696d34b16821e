#pragma once
// The link between the pages and the cycle as the shell provides it until the
// HMI cycle interface exists: the two system strings the HMI binds
// ("amqp://system_CurrentPage_Value", "amqp://system_Command_Value"), the
// screen table, and the cycle's dialogs. Replaced by HmiCycleInterface with
// one line in SystemKv4::CreateUI.

#include "nutils/param/NStringParam.h"
#include "ui/pages/common/NHmiCycleLink.h"

#include <memory>
#include <mutex>

class NCycle;
class NUxString;

class NShellCycleLink : public NHmiCycleLink {
public:
    static constexpr const char* kPrefix = "amqp://system";

    explicit NShellCycleLink(NCycle* cycle);
    ~NShellCycleLink() override;

    NUtils::NStringParam* GetCurrentPageParam() override { return &CurrentPage; }
    std::string GetCurrentPage() const override;
    void SetCurrentPage(const std::string& pageId) override;
    std::map<std::string, int> GetScreenTable() const override;
    void SendCycleMessage(NCycleMessage& message) override;
    void SendDownloadJobRequest(const std::string& jobNumber) override;
    void ReportPageError(const std::string& pageId, const std::string& text) override;

    NUtils::NStringParam CurrentPage;
    NUtils::NStringParam Command;

private:
    NCycle* mCycle;
    mutable std::mutex mMutex;
    std::unique_ptr<NUxString> mCurrentPageBinding;
    std::unique_ptr<NUxString> mCommandBinding;
};
