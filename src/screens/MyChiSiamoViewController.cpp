/*
 * The about page: one button opens the document named by its constant, and the other returns to
 * the previous screen.
 */
#include "screens/MyChiSiamoViewController.h"

MyChiSiamoViewController::MyChiSiamoViewController() = default;

void MyChiSiamoViewController::onClick_Rozi_Show(QObject*) {
    openDocument("INFO_CHISIAMO_ROZI_LINKPDF");
}

void MyChiSiamoViewController::onClick_Info(QObject*) {
    popAnimated();
}
