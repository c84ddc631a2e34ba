// Tag readers land here.
