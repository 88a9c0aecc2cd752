{\rtf1\ansi\deff0{\fonttbl{\f0 Courier New;}}
\pard\f0\fs20\b Macroscopy:\b0  An ellipse of skin.\par
\par
\b Microscopy:\b0  Sections show