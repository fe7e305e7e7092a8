// The host side of the layer: everything here may use Qt.
