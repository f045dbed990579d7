#pragma once

#include "app/engine/TransferService.h"

#include <QDialog>
#include <QTimer>

#include <chrono>

class QPushButton;

namespace vantrope {

// Asks the user whether the code a pairing peer shows is the one shown here. Answers once:
// with the user's choice, or "no" when the dialog is closed or left unanswered for answerTime.
class PairingDialog : public QDialog
{
    Q_OBJECT

public:
    PairingDialog(const PairingRequest& request, std::chrono::milliseconds answerTime,
                  QWidget* parent = nullptr);

    const PairingRequest& request() const { return request_; }

signals:
    void answered(std::uint64_t id, bool codesMatch);

protected:
    void done(int result) override;

private:
    PairingRequest request_;
    QTimer timeout_;
    bool answered_ = false;
};

} // namespace vantrope
