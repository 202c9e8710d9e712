// Code that is no window takes a widget header.
#include <QtWidgets/QMessageBox>
