// The object that carries the precompiled header the widget libraries share.
