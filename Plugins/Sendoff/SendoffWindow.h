// The export window "Sendoff": a thin Qt view over the controller. Its
// widgets carry object names for scripts ("targets", "presets",
// "filename", "useCustomFilename", "frontPanel", "preamble", "export",
// "cancel", "help"); every change of the controller redraws it, every
// change of a widget goes to the controller.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SendoffController;

class SendoffWindow : public QDialog {
public:
    SendoffWindow(SendoffController& controller, std::string const& imagePath);
    ~SendoffWindow() override;

    // Runs it application-modal until the controller stops it.
    static void run(SendoffController& controller, std::string const& imagePath, SendoffWindow** current);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void refresh();

    SendoffController& controller_;
    std::vector<std::uint64_t> observations_;
    QLabel* names_;
    QComboBox* targets_;
    QLabel* preamble_;
    QComboBox* presets_;
    QLabel* frontPanel_;
    QCheckBox* useCustomFilename_;
    QLineEdit* filename_;
    QCheckBox* anamorphic_;
    QLabel* location_;
    QLabel* intermediate_;
    QPushButton* export_;
    bool refreshing_ = false;
    std::string imagePath_;
};
