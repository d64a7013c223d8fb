#pragma once

class QWidget;

// The app's entry: starts the app's own work and gives the root view for
// the host's window.
QWidget *appMain();
