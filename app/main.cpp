// The program entry of the window: one main window and the event loop until it is closed.
#include <QApplication>

#include "app/mainform.h"
#include "text/heapuse.h"

int main(int argc, char* argv[]) {
    tarvello::heapuse::ShareOneHeap();
    QApplication application(argc, argv);
    tarvello::mainform::LoadFonts();
    tarvello::mainform::InstallRussianTranslations();
    tarvello::mainform::TMain_Form mainForm;
    mainForm.show();
    return QApplication::exec();
}
