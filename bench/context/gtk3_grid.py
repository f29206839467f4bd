#!/usr/bin/python3
# A GTK 3 window holding argv[1] described labels in a grid, all on screen, for the traversal
# benchmark: with the window, its frame and its grid, a traversal visits argv[1] + 3 elements.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

# The window's class, which the benchmark's desktop entry claims.
GLib.set_prgname("vextaro-traversal-grid")

count = int(sys.argv[1])
columns = 60
css = Gtk.CssProvider()
css.load_from_data(b"label { font-size: 6px; padding: 0; margin: 0; min-height: 0; }")
Gtk.StyleContext.add_provider_for_screen(
    __import__("gi.repository.Gdk", fromlist=["Gdk"]).Screen.get_default(), css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
window = Gtk.Window(title="Traversal grid %d" % count)
window.set_default_size(1240, 980)
frame = Gtk.Frame()
grid = Gtk.Grid(column_homogeneous=True, row_homogeneous=True)
for i in range(count):
    label = Gtk.Label(label="c%d" % i)
    # A description of its own makes a label content, as a tooltip does.
    label.get_accessible().set_description("cell %d" % i)
    grid.attach(label, i % columns, i // columns, 1, 1)
frame.add(grid)
window.add(frame)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
