#include "app/FirstStart.h"

#include "app/ErrorDisplay.h"
#include "app/uFMain.h"
#include "app/uFParam.h"

#include <exception>

namespace vantrope {

bool completeStartUp(TfrmMain& frmMain, TfrmParam& frmParam)
{
    if (frmMain.startUpComplete())
        return true;
    frmParam.exec();
    try {
        frmMain.settingsChanged();
        return true;
    } catch (const std::exception& error) {
        showError(error);
        return false;
    }
}

} // namespace vantrope
