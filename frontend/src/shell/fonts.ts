// The icon font and Inter come from the build, never from a public site: teachers work offline
// and behind filtered school networks, where a font fetched at run time leaves every icon blank.
import '@flaticon/flaticon-uicons/css/regular/rounded.css';
import '@flaticon/flaticon-uicons/css/solid/rounded.css';
import '@fontsource/inter/400.css';
import '@fontsource/inter/500.css';
import '@fontsource/inter/600.css';
import '@fontsource/inter/700.css';
