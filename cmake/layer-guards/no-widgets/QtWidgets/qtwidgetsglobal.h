// Found before Qt's own header by the libraries that hold no widgets
// (quorvel_core): every QtWidgets header includes this one first, so a
// widget reached by any path stops the build here.
#error "This library holds no widgets: move the code that needs QtWidgets up to the screens (app/ui, app/widgets)"
